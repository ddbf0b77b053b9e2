#ifndef VLMVECTORLAYERLABELPROVIDER_H
#define VLMVECTORLAYERLABELPROVIDER_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeaturerequest.h"
#include "vlmfields.h"
#include "vlmpallayersettings.h"
#include "vlmrectangle.h"

#include <QList>
#include <QStringList>

#include <memory>

class VlmFeatureFilterProvider;
class VlmLabelFeature;
class VlmRenderContext;
class VlmVectorLayer;
class VlmVectorLayerFeatureSource;

/**
 * Supplies the label features of one vector layer to the labeling engine. It is made in the
 * thread that starts a rendering (from a snapshot of the layer) and registers the features
 * in the rendering's worker thread.
 */
class VELM_CORE_EXPORT VlmVectorLayerLabelProvider
{
  public:
    VlmVectorLayerLabelProvider( VlmVectorLayer *layer, const QString &providerId, const VlmPalLayerSettings &settings );
    virtual ~VlmVectorLayerLabelProvider();

    QString layerId() const { return mLayerId; }
    QString providerId() const { return mProviderId; }
    const VlmPalLayerSettings &settings() const { return mSettings; }

    //! The transform from the layer's system into the map's and the view in the layer's system.
    void setTransform( const VlmCoordinateTransform &ct, const VlmRectangle &layerExtent );

    /**
     * Applies the further filtering of \a provider (an access control, for example) to the
     * features that get labels, as the layer's renderer applies it to the features it draws.
     * Called in the thread that prepares the rendering.
     */
    void setFeatureFilterProvider( const VlmFeatureFilterProvider *provider );

    /**
     * Reads the layer's features in the view and appends their label features (the caller owns
     * them); failures of label texts are appended to \a errors (once per message).
     */
    virtual void registerFeatures( VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors );

  protected:
    //! Registers one feature with \a settings.
    void registerWith( VlmPalLayerSettings &settings, const VlmFeature &feature, VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors, const QString &providerId );
    //! The attributes the labels need; an empty list means all.
    virtual bool needsAllAttributes() const;
    //! The request of the features to label: the filter of the feature filter provider and the view.
    VlmFeatureRequest featureRequest() const;

    QString mLayerId;
    QString mProviderId;
    VlmPalLayerSettings mSettings;
    std::unique_ptr<VlmVectorLayerFeatureSource> mSource;
    VlmFields mFields;
    VlmCoordinateTransform mTransform;
    VlmRectangle mLayerExtent;
    const VlmVectorLayer *mLayer = nullptr;
    //! The request as the feature filter provider left it.
    VlmFeatureRequest mFilterRequest;
};

#endif // VLMVECTORLAYERLABELPROVIDER_H
