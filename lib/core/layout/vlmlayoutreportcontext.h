#ifndef VLMLAYOUTREPORTCONTEXT_H
#define VLMLAYOUTREPORTCONTEXT_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeature.h"
#include "vlmgeometry.h"

#include <QMap>
#include <QObject>
#include <QPointer>

class VlmLayout;
class VlmVectorLayer;

/**
 * The reporting context of a layout: the feature currently evaluated for a report or an
 * atlas, the vector layer it comes from and the predefined scales of atlas maps.
 */
class VELM_CORE_EXPORT VlmLayoutReportContext : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmLayoutReportContext; \a layout becomes its parent.
    explicit VlmLayoutReportContext( VlmLayout *layout );

    //! Sets the current feature and emits changed().
    void setFeature( const VlmFeature &feature );
    VlmFeature feature() const { return mFeature; }

    //! The current feature's geometry, transformed to \a crs when a valid one and a layer are given.
    VlmGeometry currentGeometry( const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() ) const;

    VlmVectorLayer *layer() const;
    void setLayer( VlmVectorLayer *layer );

    void setPredefinedScales( const QVector<qreal> &scales );
    QVector<qreal> predefinedScales() const { return mPredefinedScales; }

  signals:
    void layerChanged( VlmVectorLayer *layer );
    void changed();

  private:
    VlmLayout *mLayout = nullptr;
    VlmFeature mFeature;
    QPointer<VlmVectorLayer> mLayer;
    mutable QMap<qint64, VlmGeometry> mGeometryCache;
    QVector<qreal> mPredefinedScales;
};

#endif // VLMLAYOUTREPORTCONTEXT_H
