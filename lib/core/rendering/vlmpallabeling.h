#ifndef VLMPALLABELING_H
#define VLMPALLABELING_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmgeometry.h"

#include <QStringList>

class VlmRenderContext;
class VlmVectorLayer;

//! Static utilities of the labeling engine: geometry preparation and text splitting.
class VELM_CORE_EXPORT VlmPalLabeling
{
  public:
    VlmPalLabeling() = default;

    //! Whether \a geometry must be reprojected or clipped before it is registered for labeling.
    static bool geometryRequiresPreparation( const VlmGeometry &geometry, VlmRenderContext &context, const VlmCoordinateTransform &ct, const VlmGeometry &clipGeometry = VlmGeometry() );
    //! \a geometry reprojected by \a ct (invalid: none) and clipped by \a clipGeometry (empty: none), in map coordinates.
    static VlmGeometry prepareGeometry( const VlmGeometry &geometry, VlmRenderContext &context, const VlmCoordinateTransform &ct, const VlmGeometry &clipGeometry = VlmGeometry() );
    //! The graphemes of \a text (the smallest divisions that scripts allow).
    static QStringList splitToGraphemes( const QString &text );
    //! \a text split on new lines and on \a wrapCharacter, then wrapped to about \a autoWrapLength characters.
    static QStringList splitToLines( const QString &text, const QString &wrapCharacter, int autoWrapLength = 0, bool useMaxLineLengthWhenAutoWrapping = true );
    //! Whether the layer is labeled.
    static bool staticWillUseLayer( VlmVectorLayer *layer );
};

#endif // VLMPALLABELING_H
