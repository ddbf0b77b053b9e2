#ifndef VLMANNOTATION_H
#define VLMANNOTATION_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeature.h"
#include "vlmfillsymbol.h"
#include "vlmmargins.h"
#include "vlmmarkersymbol.h"
#include "vlmmaplayer.h"
#include "vlmpointxy.h"

#include <QObject>
#include <QSizeF>
#include <QPointF>

class QTextDocument;
#include <QPointer>
#include <QSizeF>

#include <memory>

class QDomDocument;
class QDomElement;
class VlmReadWriteContext;
class VlmRenderContext;

/**
 * An annotation drawn over a map: either at a fixed map position (in the reference system of
 * that position) or at a position relative to the map frame, inside a frame with a contents
 * margin, a fill symbol for the frame and a marker symbol at the map position. An annotation
 * may be tied to a map layer (whose visibility it follows) and to a feature.
 */
class VELM_CORE_EXPORT VlmAnnotation : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmAnnotation.
    VlmAnnotation( QObject *parent = nullptr );
    ~VlmAnnotation() override = default;

    //! A new copy of the annotation, reflecting its current state.
    virtual VlmAnnotation *clone() const = 0;

    bool isVisible() const { return mVisible; }
    void setVisible( bool visible );

    bool hasFixedMapPosition() const { return mHasFixedMapPosition; }
    void setHasFixedMapPosition( bool fixed );

    VlmPointXY mapPosition() const { return mMapPosition; }
    void setMapPosition( const VlmPointXY &position );

    VlmCoordinateReferenceSystem mapPositionCrs() const { return mMapPositionCrs; }
    void setMapPositionCrs( const VlmCoordinateReferenceSystem &crs );

    QPointF relativePosition() const { return mRelativePosition; }
    void setRelativePosition( QPointF position );

    QPointF frameOffsetFromReferencePoint() const { return mOffsetFromReferencePoint; }
    void setFrameOffsetFromReferencePoint( QPointF offset );

    QSizeF frameSize() const { return mFrameSize; }
    void setFrameSize( QSizeF size );

    VlmMargins contentsMargin() const { return mContentsMargins; }
    void setContentsMargin( const VlmMargins &margins );

    //! Replaces the frame's fill symbol; the annotation takes ownership.
    void setFillSymbol( VlmFillSymbol *symbol );
    VlmFillSymbol *fillSymbol() const { return mFillSymbol.get(); }

    //! Replaces the marker symbol drawn at the map position; the annotation takes ownership.
    void setMarkerSymbol( VlmMarkerSymbol *symbol );
    VlmMarkerSymbol *markerSymbol() const { return mMarkerSymbol.get(); }

    //! The associated layer while it exists, else null.
    VlmMapLayer *mapLayer() const { return mMapLayer.data(); }
    void setMapLayer( VlmMapLayer *layer );

    VlmFeature associatedFeature() const { return mFeature; }
    virtual void setAssociatedFeature( const VlmFeature &feature );

    /**
     * Renders the annotation (frame, then contents within the margins) to the context. The
     * context's painter must be placed at the top-left corner of the frame.
     */
    void render( VlmRenderContext &context ) const;

    virtual void writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const = 0;
    virtual void readXml( const QDomElement &itemElem, const VlmReadWriteContext &context ) = 0;

  signals:
    void appearanceChanged();
    void moved();
    void mapLayerChanged();

  protected:
    virtual void renderAnnotation( VlmRenderContext &context, QSizeF size ) const = 0;
    virtual QSizeF minimumFrameSize() const;

    void _writeXml( QDomElement &itemElem, QDomDocument &doc, const VlmReadWriteContext &context ) const;
    void _readXml( const QDomElement &annotationElem, const VlmReadWriteContext &context );
    void copyCommonProperties( VlmAnnotation *target ) const;
    //! Draws a rich-text \a document laid out in pixels at 96 dpi into the content area of
    //! \a size (painter units) of \a context, scaled to the device.
    static void drawDocument( QTextDocument *document, VlmRenderContext &context, QSizeF size );

  private:
    bool mVisible = true;
    bool mHasFixedMapPosition = true;
    VlmPointXY mMapPosition;
    VlmCoordinateReferenceSystem mMapPositionCrs;
    QPointF mRelativePosition;
    QPointF mOffsetFromReferencePoint = QPointF( 50, -50 );
    QSizeF mFrameSize = QSizeF( 50, 50 );
    std::unique_ptr<VlmMarkerSymbol> mMarkerSymbol;
    VlmMargins mContentsMargins;
    std::unique_ptr<VlmFillSymbol> mFillSymbol;
    QPointer<VlmMapLayer> mMapLayer;
    VlmFeature mFeature;
};

#endif // VLMANNOTATION_H
