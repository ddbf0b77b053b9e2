#ifndef VLMFEATURESTORE_H
#define VLMFEATURESTORE_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeature.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

/**
 * An in-memory container of features that share one field collection and one reference
 * system, with optional named parameters. It is a feature sink.
 */
class VELM_CORE_EXPORT VlmFeatureStore : public VlmFeatureSink
{
  public:
    //! Constructor
    VlmFeatureStore() = default;
    //! Constructor
    VlmFeatureStore( const VlmFields &fields, const VlmCoordinateReferenceSystem &crs )
      : mFields( fields ), mCrs( crs ) {}

    //! The field collection.
    VlmFields fields() const { return mFields; }
    //! Sets the field collection; every contained feature takes it (its values are kept).
    void setFields( const VlmFields &fields );
    //! The reference system.
    VlmCoordinateReferenceSystem crs() const { return mCrs; }
    //! Sets the reference system.
    void setCrs( const VlmCoordinateReferenceSystem &crs ) { mCrs = crs; }

    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;

    //! The number of features held.
    int count() const { return mFeatures.size(); }
    //! The features held.
    QList<VlmFeature> features() const { return mFeatures; }
    //! Sets the optional parameters.
    void setParams( const QMap<QString, QVariant> &parameters ) { mParams = parameters; }
    //! The optional parameters.
    QMap<QString, QVariant> params() const { return mParams; }

  private:
    VlmFields mFields;
    VlmCoordinateReferenceSystem mCrs;
    QList<VlmFeature> mFeatures;
    QMap<QString, QVariant> mParams;
};

#endif // VLMFEATURESTORE_H
