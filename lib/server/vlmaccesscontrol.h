#ifndef VLMACCESSCONTROL_H
#define VLMACCESSCONTROL_H

#include "velm_server.h"
#include "vlmaccesscontrolfilter.h"
#include "vlmfeaturefilterprovider.h"

#include <QMap>
#include <QStringList>

class VlmMapLayer;

/**
 * A class that centralises the restrictions of all the access-control filter plug-ins.
 *
 * Every registered filter must grant a permission for it to be granted, filter expressions
 * and subset strings of all filters are combined with AND, and a filter whose hook failed
 * denies access (its layer then gets a filter that matches no feature).
 */
class VELM_SERVER_EXPORT VlmAccessControl : public VlmFeatureFilterProvider
{
  public:
    VlmAccessControl();
    VlmAccessControl( const VlmAccessControl &copy );
    VlmAccessControl &operator=( const VlmAccessControl &other );
    ~VlmAccessControl() override;

    //! Prepares the filter expressions of \a layers, so that later filterFeatures() calls do not ask the filters again.
    void resolveFilterFeatures( const QList<VlmMapLayer *> &layers );
    void filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &filterFeatures ) const override;
    VlmFeatureFilterProvider *clone() const override;

    //! The additional subset string (typically SQL) to use for \a layer.
    QString extraSubsetString( const VlmVectorLayer *layer ) const;
    bool layerReadPermission( const VlmMapLayer *layer ) const;
    bool layerInsertPermission( const VlmVectorLayer *layer ) const;
    bool layerUpdatePermission( const VlmVectorLayer *layer ) const;
    bool layerDeletePermission( const VlmVectorLayer *layer ) const;
    QStringList layerAttributes( const VlmVectorLayer *layer, const QStringList &attributes ) const;
    bool allowToEdit( const VlmVectorLayer *layer, const VlmFeature &feature ) const;
    //! Fills \a cacheKey with the keys of the filters; false when a filter allows no cache.
    bool fillCacheKey( QStringList &cacheKey ) const;
    //! Registers a filter (not owned) with a priority.
    void registerAccessControl( VlmAccessControlFilter *accessControl, int priority = 0 );

    //! The filter expression that matches no feature, given to layers whose filter failed.
    static QString denyAllExpression() { return QStringLiteral( "FALSE" ); }
    //! The subset string that matches no feature.
    static QString denyAllSubsetString() { return QStringLiteral( "1 = 0" ); }

  private:
    QString resolveFilterExpression( const VlmVectorLayer *layer ) const;

    VlmAccessControlFilterMap *mPluginsAccessControls = nullptr;
    QMap<QString, QString> mFilterFeaturesExpressions;
    bool mResolved = false;
};

#endif // VLMACCESSCONTROL_H
