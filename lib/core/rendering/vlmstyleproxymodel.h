#ifndef VLMSTYLEPROXYMODEL_H
#define VLMSTYLEPROXYMODEL_H

#include "velm_core.h"
#include "vlmstyle.h"
#include "vlmsymbol.h"

#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

class VlmStyleModel;

/**
 * Shows the symbols and colour ramps of a style (through its own style model) filtered by a
 * name string, a tag, a smart group, the favourite flag, the entity kind and the symbol type.
 */
class VELM_CORE_EXPORT VlmStyleProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    //! The proxy of \a style, which must outlive the proxy.
    explicit VlmStyleProxyModel( VlmStyle *style, QObject *parent = nullptr );

    //! Only entities whose names (or tags) contain every word of \a filter are shown.
    void setFilterString( const QString &filter );
    QString filterString() const { return mFilterString; }

    void setTagId( int id );
    int tagId() const;
    void setSmartGroupId( int id );
    int smartGroupId() const;
    void setFavoritesOnly( bool favoritesOnly );
    bool favoritesOnly() const;
    void setEntityFilterEnabled( bool enabled );
    bool entityFilterEnabled() const;
    void setEntityFilter( VlmStyle::StyleEntity filter );
    VlmStyle::StyleEntity entityFilter() const;
    void setSymbolTypeFilterEnabled( bool enabled );
    bool symbolTypeFilterEnabled() const;
    void setSymbolType( VlmSymbol::SymbolType type );
    VlmSymbol::SymbolType symbolType() const;
    void addDesiredIconSize( QSize size );

    bool filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const override;

  private slots:
    void refreshCaches();

  private:
    VlmStyleModel *mModel = nullptr;
    QPointer<VlmStyle> mStyle;
    QString mFilterString;
    int mTagId = -1;
    int mSmartGroupId = -1;
    bool mFavoritesOnly = false;
    bool mEntityFilterEnabled = false;
    VlmStyle::StyleEntity mEntityFilter = VlmStyle::SymbolEntity;
    bool mSymbolTypeFilterEnabled = false;
    VlmSymbol::SymbolType mSymbolType = VlmSymbol::Marker;
    QStringList mTaggedSymbolNames;
    QStringList mSmartGroupSymbolNames;
    QStringList mFavoritedSymbolNames;
    QSet<QString> mTaggedRamps, mSmartGroupRamps, mFavoriteRamps;
};

#endif // VLMSTYLEPROXYMODEL_H
