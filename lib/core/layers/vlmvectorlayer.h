#ifndef VLMVECTORLAYER_H
#define VLMVECTORLAYER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmexpressioncontextscopegenerator.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfeaturesink.h"
#include "vlmfeaturesource.h"
#include "vlmfields.h"
#include "vlmmaplayer.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"

#include <QMap>
#include <QVector>
#include <QReadWriteLock>
#include <QString>

/**
 * A layer of vector features: a map layer that is a feature source and a feature sink.
 *
 * The layer is created by naming a data provider and a data source. The "memory" provider
 * keeps the features in memory; its data source is a geometry type word ("point",
 * "linestring", "polygon", "multipoint", "multilinestring", "multipolygon" or "none")
 * optionally followed by query items: "crs" (any definition that the reference system
 * accepts as a string) and "field=name:type(length,precision)", repeatable, with the types
 * "integer", "long", "double", "string", "bool", "date", "time" and "datetime". Example:
 * "Point?crs=epsg:4326&field=id:integer&field=name:string(20)". A layer whose provider is
 * not available, or whose data source cannot be read, is not valid and holds no features.
 */
class VELM_CORE_EXPORT VlmVectorLayer : public VlmMapLayer, public VlmExpressionContextGenerator,
  public VlmExpressionContextScopeGenerator, public VlmFeatureSink, public VlmFeatureSource
{
    Q_OBJECT

  public:
    //! Options read when a layer is constructed.
    struct LayerOptions
    {
      explicit LayerOptions( bool loadDefaultStyle = true, bool readExtentFromXml = false )
        : loadDefaultStyle( loadDefaultStyle )
        , readExtentFromXml( readExtentFromXml )
      {}

      //! Whether the default style of the layer is loaded.
      bool loadDefaultStyle = true;
      //! Whether the extent is read from the layer's XML instead of its data.
      bool readExtentFromXml = false;
    };

    /**
     * Constructs a layer named \a baseName on the data source \a path of the provider
     * \a providerLib ("ogr" when it is empty).
     */
    explicit VlmVectorLayer( const QString &path = QString(), const QString &baseName = QString(),
                             const QString &providerLib = QStringLiteral( "ogr" ),
                             const VlmVectorLayer::LayerOptions &options = VlmVectorLayer::LayerOptions() );

    //! Constructs a valid memory layer with the given fields, geometry type and reference system.
    VlmVectorLayer( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs,
                    const QString &baseName );

    ~VlmVectorLayer() override;

    //! The key of the layer's data provider.
    QString providerType() const { return mProviderKey; }

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    //! The features that match the expression \a expression.
    VlmFeatureIterator getFeatures( const QString &expression ) const
    {
      return getFeatures( VlmFeatureRequest().setFilterExpression( expression ) );
    }
    //! The features with the ids \a fids.
    VlmFeatureIterator getFeatures( const VlmFeatureIds &fids ) const { return getFeatures( VlmFeatureRequest( fids ) ); }
    //! The features whose bounding boxes intersect \a rectangle.
    VlmFeatureIterator getFeatures( const VlmRectangle &rectangle ) const { return getFeatures( VlmFeatureRequest( rectangle ) ); }

    //! The layer's name.
    QString sourceName() const override { return name(); }
    VlmCoordinateReferenceSystem sourceCrs() const override { return mCrs; }
    VlmFields fields() const override { return mFields; }
    VlmWkbTypes::Type wkbType() const override { return mWkbType; }
    long long featureCount() const override;

    /**
     * Adds a feature. The layer gives it a new id, which is written into \a feature; a
     * feature with more attributes than the layer has fields is refused, missing
     * attributes are null.
     */
    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    //! Adds features as addFeature() does; false when any of them was refused.
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;

    //! A copy of the layer (its features too, for a memory layer) with a new id.
    VlmVectorLayer *clone() const override;

    //! No renderer until the feature renderers exist: null.
    VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) override;

    //! The bounding box of the features.
    VlmRectangle extent() const override;
    //! True unless the layer has no geometry.
    bool isSpatial() const override;

    bool readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                        VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                         VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                     VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;

    //! Reads the layer name and the scale range of the first rule of an SLD "NamedLayer" element.
    bool readSld( const QDomNode &node, QString &errorMessage ) override;

    //! A new context holding the layer's scope.
    VlmExpressionContext createExpressionContext() const override;
    //! A new scope named "Layer" with the layer's variables (layer_name, layer_crs) and fields; the caller owns it.
    VlmExpressionContextScope *createExpressionContextScope() const override;

  signals:
    //! Emitted when a feature with the id \a fid has been added to the layer.
    void featureAdded( VlmFeatureId fid );

  protected:
    //! Reads the provider key and opens the data source again (the features of a memory layer are not stored).
    bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context ) override;
    //! Writes type="vector", the provider key and the geometry type.
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    bool parseMemorySource( const QString &source );
    bool addFeatureLocked( VlmFeature &feature );

    QString mProviderKey;
    VlmFields mFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    VlmCoordinateReferenceSystem mCrs;

    mutable QReadWriteLock mLock;
    //! The features in ascending id order (ids are handed out in increasing order).
    QVector<VlmFeature> mFeatures;
    VlmFeatureId mNextFeatureId = 1;
};

#endif // VLMVECTORLAYER_H
