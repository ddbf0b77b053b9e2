#ifndef VLMFEATUREFILTER_H
#define VLMFEATUREFILTER_H

#include "velm_server.h"
#include "vlmfeaturefilterprovider.h"

#include <QMap>

class VlmExpression;

/**
 * A feature filter provider that sets filter expressions per layer.
 */
class VELM_SERVER_EXPORT VlmFeatureFilter : public VlmFeatureFilterProvider
{
  public:
    VlmFeatureFilter() = default;

    void filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &filterFeatures ) const override;
    VlmFeatureFilterProvider *clone() const override;
    //! Stores \a expression as the filter of \a layer (a null layer stores nothing).
    void setFilter( const VlmVectorLayer *layer, const VlmExpression &expression );

  private:
    QMap<QString, QString> mFilters;
};

#endif // VLMFEATUREFILTER_H
