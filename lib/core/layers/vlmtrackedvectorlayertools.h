#ifndef VLMTRACKEDVECTORLAYERTOOLS_H
#define VLMTRACKEDVECTORLAYERTOOLS_H

#include "velm_core.h"
#include "vlmvectorlayertools.h"

#include <QHash>

/**
 * Vector layer tools that carry out every operation through other tools (the backend) and
 * remember the features added through them, so that rollback() can delete them again. The
 * backend is only pointed to; without one every operation answers false.
 */
class VELM_CORE_EXPORT VlmTrackedVectorLayerTools : public VlmVectorLayerTools
{
    Q_OBJECT

  public:
    //! Constructor for VlmTrackedVectorLayerTools.
    VlmTrackedVectorLayerTools() = default;

    bool addFeature( VlmVectorLayer *layer, const QMap<int, QVariant> &defaultValues, const VlmGeometry &defaultGeometry,
                     VlmFeature *feature ) const override;
    bool startEditing( VlmVectorLayer *layer ) const override;
    bool stopEditing( VlmVectorLayer *layer, bool allowCancel ) const override;
    bool saveEdits( VlmVectorLayer *layer ) const override;
    bool copyMoveFeatures( VlmVectorLayer *layer, VlmFeatureRequest &request, double dx = 0, double dy = 0,
                           QString *errorMsg = nullptr ) const override;

    //! Set the vector layer tools that will be used to interact with the data.
    void setVectorLayerTools( const VlmVectorLayerTools *tools );
    //! Delete all features which have been added via this object.
    void rollback();

  private:
    void track( VlmVectorLayer *layer, const VlmFeatureIds &ids ) const;

    const VlmVectorLayerTools *mBackend = nullptr;
    mutable QHash<VlmVectorLayer *, VlmFeatureIds> mAddedFeatures;
};

#endif // VLMTRACKEDVECTORLAYERTOOLS_H
