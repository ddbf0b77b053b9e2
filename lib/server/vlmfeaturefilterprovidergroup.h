#ifndef VLMFEATUREFILTERPROVIDERGROUP_H
#define VLMFEATUREFILTERPROVIDERGROUP_H

#include "velm_server.h"
#include "vlmfeaturefilterprovider.h"

#include <QList>

/**
 * A feature filter provider that groups several providers: each adds its filters in the
 * order in which it was added. The group does not own its providers.
 */
class VELM_SERVER_EXPORT VlmFeatureFilterProviderGroup : public VlmFeatureFilterProvider
{
  public:
    VlmFeatureFilterProviderGroup() = default;

    void filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &filterFeatures ) const override;
    VlmFeatureFilterProvider *clone() const override;
    //! Appends \a provider (not owned) and returns the group.
    VlmFeatureFilterProviderGroup &addProvider( const VlmFeatureFilterProvider *provider );

  private:
    QList<const VlmFeatureFilterProvider *> mProviders;
};

#endif // VLMFEATUREFILTERPROVIDERGROUP_H
