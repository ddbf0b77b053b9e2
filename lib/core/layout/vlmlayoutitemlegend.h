#ifndef VLMLAYOUTITEMLEGEND_H
#define VLMLAYOUTITEMLEGEND_H

#include "velm_core.h"
#include "vlmlayoutitem.h"
#include "vlmlegendsettings.h"
#include "vlmlegendstyle.h"

#include <QPointer>
#include <memory>

class VlmLayerTree;
class VlmLayoutItemMap;
class VlmLegendModel;

/**
 * A layout item subclass for map legends.
 *
 * The legend lists the content of its legend model: the project's layer tree while the
 * legend follows it (autoUpdateModel()), else a copy of the tree the item keeps. Linked to a
 * map item, it can show only the entries visible in that map.
 */
class VELM_CORE_EXPORT VlmLayoutItemLegend : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! Constructor for VlmLayoutItemLegend, with the specified parent \a layout.
    explicit VlmLayoutItemLegend( VlmLayout *layout );

    //! A new legend item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemLegend *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    VlmLayoutItem::Flags itemFlags() const override;
    QString displayName() const override;
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    //! Sets the item's bounds to fit the whole legend content.
    void adjustBoxSize();
    void setResizeToContents( bool enabled );
    bool resizeToContents() const;

    VlmLegendModel *model() { return mLegendModel.get(); }

    void setAutoUpdateModel( bool autoUpdate );
    bool autoUpdateModel() const;

    void setLegendFilterByMapEnabled( bool enabled );
    bool legendFilterByMapEnabled() const { return mLegendFilterByMap; }

    void setLegendFilterOutAtlas( bool doFilter );
    bool legendFilterOutAtlas() const;

    void setTitle( const QString &title );
    QString title() const;
    Qt::AlignmentFlag titleAlignment() const;
    void setTitleAlignment( Qt::AlignmentFlag alignment );

    VlmLegendStyle &rstyle( VlmLegendStyle::Style s );
    VlmLegendStyle style( VlmLegendStyle::Style s ) const;
    void setStyle( VlmLegendStyle::Style component, const VlmLegendStyle &style );
    QFont styleFont( VlmLegendStyle::Style component ) const;
    void setStyleFont( VlmLegendStyle::Style component, const QFont &font );
    void setStyleMargin( VlmLegendStyle::Style component, double margin );
    void setStyleMargin( VlmLegendStyle::Style component, VlmLegendStyle::Side side, double margin );

    double lineSpacing() const;
    void setLineSpacing( double spacing );
    double boxSpace() const;
    void setBoxSpace( double space );
    double columnSpace() const;
    void setColumnSpace( double spacing );
    QColor fontColor() const;
    void setFontColor( const QColor &color );
    double symbolWidth() const;
    void setSymbolWidth( double width );
    double symbolHeight() const;
    void setSymbolHeight( double height );
    double wmsLegendWidth() const;
    void setWmsLegendWidth( double width );
    double wmsLegendHeight() const;
    void setWmsLegendHeight( double height );
    void setWrapString( const QString &string );
    QString wrapString() const;
    int columnCount() const;
    void setColumnCount( int count );
    bool splitLayer() const;
    void setSplitLayer( bool enabled );
    bool equalColumnWidth() const;
    void setEqualColumnWidth( bool equalize );
    bool drawRasterStroke() const;
    void setDrawRasterStroke( bool enabled );
    QColor rasterStrokeColor() const;
    void setRasterStrokeColor( const QColor &color );
    double rasterStrokeWidth() const;
    void setRasterStrokeWidth( double width );

    //! Sets the map item associated with the legend (not owned).
    void setLinkedMap( VlmLayoutItemMap *map );
    VlmLayoutItemMap *linkedMap() const { return mMap; }

    //! Updates the model and all legend entries.
    void updateLegend();

    //! The legend's renderer settings.
    const VlmLegendSettings &legendSettings() const { return mSettings; }

    void finalizeRestoreFromXml() override;

  public slots:
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;
    //! Updates the legend content when filtered by the linked map.
    void updateFilterByMap( bool redraw = true );
    void refresh() override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private slots:
    void mapLayerStyleOverridesChanged();

  private:
    QString mTitle;
    QString mMapUuid;
    VlmLegendSettings mSettings;
    // the copy of the layer tree shown while the legend does not follow the project's
    std::unique_ptr<VlmLayerTree> mCustomLayerTree;
    std::unique_ptr<VlmLegendModel> mLegendModel;
    QPointer<VlmLayoutItemMap> mMap;
    bool mLegendFilterByMap = false;
    bool mFilterOutAtlas = false;
    bool mSizeToContents = true;
    int mColumnCount = 1;
    bool mInitialMapScaleCalculation = false;

    void setCustomLayerTree( VlmLayerTree *rootGroup );
    void applyFilter();
};

#endif // VLMLAYOUTITEMLEGEND_H
