#ifndef VLMLAYOUTITEMSCALEBAR_H
#define VLMLAYOUTITEMSCALEBAR_H

#include "velm_core.h"
#include "vlmlayoutitem.h"
#include "vlmscalebarrenderer.h"
#include "vlmscalebarsettings.h"

#include <QPointer>
#include <memory>

class VlmLayoutItemMap;

//! A layout item subclass for scale bars.
class VELM_CORE_EXPORT VlmLayoutItemScaleBar : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! A scale bar for the given parent \a layout.
    explicit VlmLayoutItemScaleBar( VlmLayout *layout );
    ~VlmLayoutItemScaleBar() override;

    //! A new scale bar item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemScaleBar *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    VlmLayoutSize minimumSize() const override;

    int numberOfSegments() const { return mSettings.numberOfSegments(); }
    void setNumberOfSegments( int segments );
    int numberOfSegmentsLeft() const { return mSettings.numberOfSegmentsLeft(); }
    void setNumberOfSegmentsLeft( int segments );
    double unitsPerSegment() const { return mSettings.unitsPerSegment(); }
    void setUnitsPerSegment( double units );
    VlmScaleBarSettings::SegmentSizeMode segmentSizeMode() const { return mSettings.segmentSizeMode(); }
    void setSegmentSizeMode( VlmScaleBarSettings::SegmentSizeMode mode );
    double minimumBarWidth() const { return mSettings.minimumBarWidth(); }
    void setMinimumBarWidth( double minWidth );
    double maximumBarWidth() const { return mSettings.maximumBarWidth(); }
    void setMaximumBarWidth( double maxWidth );
    double mapUnitsPerScaleBarUnit() const { return mSettings.mapUnitsPerScaleBarUnit(); }
    void setMapUnitsPerScaleBarUnit( double units ) { mSettings.setMapUnitsPerScaleBarUnit( units ); }
    QString unitLabel() const { return mSettings.unitLabel(); }
    void setUnitLabel( const QString &label ) { mSettings.setUnitLabel( label ); }

    //! The text format of the labels (a copy).
    VlmTextFormat textFormat() const;
    void setTextFormat( const VlmTextFormat &format );
    //! Deprecated: use textFormat().
    QFont font() const;
    //! Deprecated: use setTextFormat().
    void setFont( const QFont &font );
    //! Deprecated: use textFormat().
    QColor fontColor() const;
    //! Deprecated: use setTextFormat().
    void setFontColor( const QColor &color );

    QColor fillColor() const { return mSettings.fillColor(); }
    void setFillColor( const QColor &color ) { mSettings.setFillColor( color ); }
    QColor fillColor2() const { return mSettings.fillColor2(); }
    void setFillColor2( const QColor &color ) { mSettings.setFillColor2( color ); }
    QColor lineColor() const { return mSettings.lineColor(); }
    void setLineColor( const QColor &color ) { mSettings.setLineColor( color ); }
    double lineWidth() const { return mSettings.lineWidth(); }
    void setLineWidth( double width ) { mSettings.setLineWidth( width ); }
    QPen pen() const { return mSettings.pen(); }
    QBrush brush() const { return mSettings.brush(); }
    QBrush brush2() const { return mSettings.brush2(); }
    double height() const { return mSettings.height(); }
    void setHeight( double height ) { mSettings.setHeight( height ); }

    //! Links the scale bar to a map item (null for none).
    void setLinkedMap( VlmLayoutItemMap *map );
    //! The map item linked to the scale bar, or null.
    VlmLayoutItemMap *linkedMap() const;

    double labelBarSpace() const { return mSettings.labelBarSpace(); }
    void setLabelBarSpace( double space ) { mSettings.setLabelBarSpace( space ); }
    double boxContentSpace() const { return mSettings.boxContentSpace(); }
    void setBoxContentSpace( double space );
    VlmScaleBarSettings::Alignment alignment() const { return mSettings.alignment(); }
    void setAlignment( VlmScaleBarSettings::Alignment alignment );
    VlmUnitTypes::DistanceUnit units() const { return mSettings.units(); }
    void setUnits( VlmUnitTypes::DistanceUnit units );
    Qt::PenJoinStyle lineJoinStyle() const { return mSettings.lineJoinStyle(); }
    void setLineJoinStyle( Qt::PenJoinStyle style );
    Qt::PenCapStyle lineCapStyle() const { return mSettings.lineCapStyle(); }
    void setLineCapStyle( Qt::PenCapStyle style );

    //! Applies the default settings (style, segments, colours, text) for the linked map.
    void applyDefaultSettings();
    //! Applies a default size: a bar about a fifth of the linked map's width, in \a units.
    void applyDefaultSize( VlmUnitTypes::DistanceUnit units = VlmUnitTypes::DistanceMeters );
    //! The most reasonable units for the linked map's scale and reference system.
    VlmUnitTypes::DistanceUnit guessUnits() const;
    //! Resizes the item to its minimum width, keeping its height.
    void resizeToMinimumWidth();
    //! Selects the drawing style by its untranslated name; an unknown name is ignored.
    void setStyle( const QString &name );
    //! Sets the drawing style to a style object (a Python style among them); the scale bar owns
    //! it from then on. Null is ignored.
    void setStyle( VlmScaleBarRenderer *style );
    //! The untranslated name of the current style.
    QString style() const;
    //! Adjusts the box size to the content and redraws.
    void update();

    void finalizeRestoreFromXml() override;

    //! The width of one segment, in millimetres, for the linked map's scale.
    double segmentMillimeters() const { return mSegmentMillimeters; }

  public slots:
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private slots:
    //! Recalculates the segment width for the linked map's scale.
    void refreshSegmentMillimeters();
    void disconnectCurrentMap();

  private:
    VlmScaleBarRenderer::ScaleBarContext scaleContext() const;
    double mapScale() const;
    void repaint();

    VlmScaleBarSettings mSettings;
    std::unique_ptr<VlmScaleBarRenderer> mStyle;
    QPointer<VlmLayoutItem> mMap;
    QString mMapUuid;
    double mSegmentMillimeters = 0.0;
};

#endif // VLMLAYOUTITEMSCALEBAR_H
