#ifndef VLMLAYERMETADATA_H
#define VLMLAYERMETADATA_H

#include "velm_core.h"
#include "vlmabstractmetadatabase.h"
#include "vlmbox3d.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmrange.h"

class VlmMapLayer;

/**
 * A structured metadata store for a map layer.
 *
 * Besides the common fields of VlmAbstractMetadataBase it holds the fees, usage constraints,
 * rights, licenses, character encoding, reference system and spatial and temporal extents of
 * the resource. It follows the schema definition resources/velm-resource-metadata.xsd and is
 * checked by VlmNativeMetadataValidator.
 *
 * The reference system of the metadata is independent of the layer's own: changing one never
 * changes the other.
 */
class VELM_CORE_EXPORT VlmLayerMetadata : public VlmAbstractMetadataBase
{
  public:

    /**
     * Metadata spatial extent structure.
     */
    struct VELM_CORE_EXPORT SpatialExtent
    {
      //! Coordinate reference system of the spatial extent.
      VlmCoordinateReferenceSystem extentCrs;

      //! Geospatial extent of the resource; x and y in the units of extentCrs, z in metres.
      VlmBox3d bounds = VlmBox3d( 0, 0, 0, 0, 0, 0 );

      bool operator==( const VlmLayerMetadata::SpatialExtent &other ) const;
    };

    /**
     * Metadata extent structure: the spatial and temporal extents of the resource.
     */
    struct VELM_CORE_EXPORT Extent
    {
      public:

        //! The spatial extents of the resource.
        QList<VlmLayerMetadata::SpatialExtent> spatialExtents() const;
        //! Sets the spatial extents of the resource.
        void setSpatialExtents( const QList<VlmLayerMetadata::SpatialExtent> &extents );

        /**
         * The temporal extents of the resource. A range that is an instant is a single point
         * in time; an infinite range means an indeterminate, continuous extent.
         */
        QList<VlmDateTimeRange> temporalExtents() const;
        //! Sets the temporal extents of the resource.
        void setTemporalExtents( const QList<VlmDateTimeRange> &extents );

        bool operator==( const VlmLayerMetadata::Extent &other ) const;

      private:
        QList<VlmLayerMetadata::SpatialExtent> mSpatialExtents;
        QList<VlmDateTimeRange> mTemporalExtents;
    };

    /**
     * Metadata constraint structure.
     */
    struct VELM_CORE_EXPORT Constraint
    {
      //! Constructor for Constraint.
      Constraint( const QString &constraint = QString(), const QString &type = QString() )
        : type( type )
        , constraint( constraint )
      {}

      //! Constraint type: a free-form type of constraint, e.g. "access" or "use".
      QString type;
      //! Free-form constraint string.
      QString constraint;

      bool operator==( const VlmLayerMetadata::Constraint &other ) const;
    };

    //! A list of constraints.
    typedef QList<VlmLayerMetadata::Constraint> ConstraintList;

    //! Constructor for VlmLayerMetadata.
    VlmLayerMetadata() = default;
    VlmLayerMetadata( const VlmLayerMetadata &other ) = default;
    VlmLayerMetadata &operator=( const VlmLayerMetadata &other ) = default;
    ~VlmLayerMetadata() override = default;

    VlmLayerMetadata *clone() const override;

    //! Any fees associated with using the resource; empty when not set.
    QString fees() const;
    void setFees( const QString &fees );

    //! The constraints associated with using the resource.
    VlmLayerMetadata::ConstraintList constraints() const;
    void setConstraints( const VlmLayerMetadata::ConstraintList &constraints );
    //! Appends one constraint.
    void addConstraint( const VlmLayerMetadata::Constraint &constraint );

    //! The attribution or copyright statements of the resource.
    QStringList rights() const;
    void setRights( const QStringList &rights );

    //! The licenses of the resource.
    QStringList licenses() const;
    void setLicenses( const QStringList &licenses );

    //! The character encoding of the data; empty when not set.
    QString encoding() const;
    void setEncoding( const QString &encoding );

    //! The spatial and temporal extents of the resource.
    VlmLayerMetadata::Extent &extent();
    const VlmLayerMetadata::Extent &extent() const;
    void setExtent( const VlmLayerMetadata::Extent &extent );

    /**
     * The reference system described by the metadata. It should match the layer's or the data
     * provider's reference system and that of the spatial extents.
     */
    VlmCoordinateReferenceSystem crs() const;
    void setCrs( const VlmCoordinateReferenceSystem &crs );

    //! Reads the metadata from the layer's custom properties; a null \a layer is ignored.
    void readFromLayer( const VlmMapLayer *layer );

    //! Saves the metadata to the layer's custom properties; a null \a layer is ignored.
    void saveToLayer( VlmMapLayer *layer ) const;

    bool readMetadataXml( const QDomElement &metadataElement ) override;
    bool writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const override;

    bool operator==( const VlmLayerMetadata &metadataOther ) const;

  private:
    QString mFees;
    VlmLayerMetadata::ConstraintList mConstraints;
    QStringList mRights;
    QStringList mLicenses;
    QString mEncoding;
    VlmCoordinateReferenceSystem mCrs;
    VlmLayerMetadata::Extent mExtent;
};

#endif // VLMLAYERMETADATA_H
