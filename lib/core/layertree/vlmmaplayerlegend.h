#ifndef VLMMAPLAYERLEGEND_H
#define VLMMAPLAYERLEGEND_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>

class VlmLayerTreeLayer;
class VlmLayerTreeModelLegendNode;
class VlmMeshLayer;
class VlmRasterLayer;
class VlmReadWriteContext;
class VlmVectorLayer;

/**
 * The legend of a layer: the object that makes the legend nodes of a layer for a layer node of
 * a layer tree. A layer owns its legend.
 */
class VELM_CORE_EXPORT VlmMapLayerLegend : public QObject
{
    Q_OBJECT

  public:
    explicit VlmMapLayerLegend( QObject *parent = nullptr )
      : QObject( parent )
    {}

    //! Reads the legend's configuration from an element that writeXml() made; the base reads nothing.
    virtual void readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    //! The legend's configuration as an element; the base has none and returns a null element.
    virtual QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const;

    //! The legend nodes for \a nodeLayer; the caller owns them.
    virtual QList<VlmLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer ) = 0;

    //! A new default legend of a vector layer (the caller owns it).
    static VlmMapLayerLegend *defaultVectorLegend( VlmVectorLayer *vl );
    //! A new default legend of a raster layer (the caller owns it).
    static VlmMapLayerLegend *defaultRasterLegend( VlmRasterLayer *rl );
    //! A new default legend of a mesh layer (the caller owns it).
    static VlmMapLayerLegend *defaultMeshLegend( VlmMeshLayer *ml );

  signals:
    //! Emitted when the legend's nodes became invalid and must be made again.
    void itemsChanged();
};

#endif // VLMMAPLAYERLEGEND_H
