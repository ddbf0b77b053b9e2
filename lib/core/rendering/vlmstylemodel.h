#ifndef VLMSTYLEMODEL_H
#define VLMSTYLEMODEL_H

#include "velm_core.h"
#include "vlmstyle.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSize>

/**
 * An item model over the symbols and colour ramps of a style: one row per entity (symbols
 * first, then colour ramps, each sorted by name), a name column and a tags column, preview
 * icons for the decoration role, and the entity kind, tags and symbol type in roles of their
 * own. The model follows the style's signals.
 */
class VELM_CORE_EXPORT VlmStyleModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Column
    {
      Name = 0,
      Tags,
    };

    enum Role
    {
      TypeRole = Qt::UserRole + 1,
      TagRole,
      SymbolTypeRole,
    };

    //! The model of \a style, which must outlive the model.
    explicit VlmStyleModel( VlmStyle *style, QObject *parent = nullptr );

    QVariant data( const QModelIndex &index, int role ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;

    //! Adds an icon size to generate for the decoration role.
    void addDesiredIconSize( QSize size );

  private slots:
    void rebuild();

  private:
    QPointer<VlmStyle> mStyle;
    QStringList mSymbolNames;
    QStringList mRampNames;
    QList<QSize> mAdditionalSizes;
    mutable QHash<QString, QIcon> mSymbolIconCache;
    mutable QHash<QString, QIcon> mColorRampIconCache;

    VlmStyle::StyleEntity entityAt( int row ) const;
    QString nameAt( int row ) const;
};

#endif // VLMSTYLEMODEL_H
