#ifndef VLMBROWSERPROXYMODEL_H
#define VLMBROWSERPROXYMODEL_H

#include "velm_core.h"
#include "vlmbrowsermodel.h"
#include "vlmmaplayer.h"

#include <QPointer>
#include <QRegExp>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVector>

class VlmDataItem;

/**
 * A sort/filter proxy model for filtering and sorting browser model items.
 *
 * An item is shown when its name matches the filter string, or when one of its ancestors or
 * one of its children fetched so far does. The filter string holds one or more patterns
 * separated by "|" (Normal: the text must occur in the name; Wildcards: the name must match
 * the wildcard pattern), or one regular expression. With filtering by layer type, layer items
 * of another kind of map layer are hidden. Items are sorted by the browser model's sort role.
 */
class VELM_CORE_EXPORT VlmBrowserProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    //! Filter syntax options
    enum FilterSyntax
    {
      Normal,            //!< the filter string is read as ordinary text
      Wildcards,         //!< the filter string is read as wildcard patterns
      RegularExpression, //!< the filter string is read as a regular expression
    };
    Q_ENUM( FilterSyntax )

    //! Constructor for VlmBrowserProxyModel, with the specified parent object.
    explicit VlmBrowserProxyModel( QObject *parent = nullptr );

    //! Sets the underlying browser model, which the proxy shows; it is not owned.
    void setBrowserModel( VlmBrowserModel *model );
    //! The underlying browser model.
    VlmBrowserModel *browserModel() const { return mModel; }

    //! The data item at the proxy \a index, or null.
    VlmDataItem *dataItem( const QModelIndex &index ) const;

    void setFilterSyntax( VlmBrowserProxyModel::FilterSyntax syntax );
    VlmBrowserProxyModel::FilterSyntax filterSyntax() const;
    void setFilterString( const QString &filter );
    QString filterString() const;
    void setFilterCaseSensitivity( Qt::CaseSensitivity sensitivity );
    Qt::CaseSensitivity caseSensitivity() const;

    //! Whether the model is filtered by map layer type.
    bool filterByLayerType() const { return mFilterByLayerType; }
    void setFilterByLayerType( bool enabled );
    //! The layer type to filter by; used only while filtering by layer type is enabled.
    VlmMapLayer::LayerType layerType() const;
    void setLayerType( VlmMapLayer::LayerType type );

  protected:
    bool filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const override;

    //! Not owned; cleared when the model is deleted.
    QPointer<VlmBrowserModel> mModel;
    QString mFilter;
    QVector<QRegExp> mREList;
    bool mFilterByLayerType = false;

  private:
    void updateFilter();
    bool filterAcceptsString( const QString &value ) const;
    bool filterAcceptsItem( const QModelIndex &sourceIndex ) const;
    bool filterAcceptsAncestor( const QModelIndex &sourceIndex ) const;
    bool filterAcceptsDescendant( const QModelIndex &sourceIndex ) const;
    bool isHiddenByLayerType( const QModelIndex &sourceIndex ) const;

    /**
     * The patterns as they are matched: the texts of a plain filter, the compiled expressions
     * of a wildcard or regular-expression filter (QRegularExpression, whose compilation is
     * linear in a pattern's length; QRegExp's takes seconds for a long one, and the pattern
     * vector above stays empty).
     */
    QStringList mTexts;
    QVector<QRegularExpression> mMatchers;
    FilterSyntax mPatternSyntax = Normal;
    Qt::CaseSensitivity mCaseSensitivity = Qt::CaseInsensitive;
    VlmMapLayer::LayerType mLayerType = VlmMapLayer::VectorLayer;
};

#endif // VLMBROWSERPROXYMODEL_H
