#ifndef VLMSNAPPINGUTILS_H
#define VLMSNAPPINGUTILS_H

#include "velm_core.h"
#include "vlmsnappingconfig.h"

#include <QObject>

/**
 * The snapping engine: holds the snapping configuration and one point locator per layer,
 * and answers snap queries with point-locator matches.
 */
class VELM_CORE_EXPORT VlmSnappingUtils : public QObject
{
    Q_OBJECT

  public:
    /**
     * Creates snapping utilities with the given \a parent; \a enableSnappingForInvisibleFeature
     * says whether features that are not visible are snapped to.
     */
    explicit VlmSnappingUtils( QObject *parent = nullptr, bool enableSnappingForInvisibleFeature = true )
      : QObject( parent )
      , mEnableSnappingForInvisibleFeature( enableSnappingForInvisibleFeature )
    {}

    //! The snapping configuration (a copy).
    VlmSnappingConfig config() const { return mSnappingConfig; }

    //! Replaces the snapping configuration; emits configChanged() when it differs.
    void setConfig( const VlmSnappingConfig &snappingConfig )
    {
      if ( snappingConfig == mSnappingConfig )
        return;
      mSnappingConfig = snappingConfig;
      emit configChanged( mSnappingConfig );
    }

  signals:
    //! Emitted when the snapping configuration changes.
    void configChanged( const VlmSnappingConfig &snappingConfig );

  private:
    bool mEnableSnappingForInvisibleFeature = true;
    VlmSnappingConfig mSnappingConfig;

    Q_DISABLE_COPY( VlmSnappingUtils )
};

#endif // VLMSNAPPINGUTILS_H
