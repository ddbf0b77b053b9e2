#ifndef VLMSNAPPINGCONFIG_H
#define VLMSNAPPINGCONFIG_H

#include "velm_core.h"
#include "vlmtolerance.h"

#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QList>
#include <QMetaType>
#include <QPointer>

#include "vlmvectorlayer.h"

class VlmMapLayer;
class VlmProject;
class VlmVectorLayer;

/**
 * The snapping settings of a project: whether snapping is on, to which layers (the active
 * layer, all layers, or per-layer settings), to what (vertices, segments) and within which
 * tolerance. A configuration is a value; the project hands out copies.
 */
class VELM_CORE_EXPORT VlmSnappingConfig
{
    Q_GADGET

  public:
    //! Which layers are snapped to.
    enum SnappingMode
    {
      ActiveLayer = 1,           //!< The current layer only.
      AllLayers = 2,             //!< Every visible layer.
      AdvancedConfiguration = 3  //!< The per-layer settings.
    };
    Q_ENUM( SnappingMode )

    //! What is snapped to.
    enum SnappingType
    {
      Vertex = 1,
      VertexAndSegment = 2,
      Segment = 3
    };
    Q_ENUM( SnappingType )

    //! The snapping settings of one layer.
    class VELM_CORE_EXPORT IndividualLayerSettings
    {
      public:
        //! Valid settings with the given values.
        IndividualLayerSettings( bool enabled, VlmSnappingConfig::SnappingType type, double tolerance, VlmTolerance::UnitType units );
        //! Invalid settings: disabled, vertices, tolerance 0, pixels.
        IndividualLayerSettings() = default;

        bool valid() const { return mValid; }
        bool enabled() const { return mEnabled; }
        void setEnabled( bool enabled ) { mEnabled = enabled; }
        VlmSnappingConfig::SnappingType type() const { return mType; }
        void setType( VlmSnappingConfig::SnappingType type ) { mType = type; }
        double tolerance() const { return mTolerance; }
        void setTolerance( double tolerance ) { mTolerance = tolerance; }
        VlmTolerance::UnitType units() const { return mUnits; }
        void setUnits( VlmTolerance::UnitType units ) { mUnits = units; }

        bool operator==( const VlmSnappingConfig::IndividualLayerSettings &other ) const;
        bool operator!=( const VlmSnappingConfig::IndividualLayerSettings &other ) const { return !( *this == other ); }

      private:
        bool mValid = false;
        bool mEnabled = false;
        VlmSnappingConfig::SnappingType mType = Vertex;
        double mTolerance = 0;
        VlmTolerance::UnitType mUnits = VlmTolerance::Pixels;
    };

    //! The default configuration, with one per-layer setting for each vector layer of \a project.
    explicit VlmSnappingConfig( VlmProject *project = nullptr );

    bool operator==( const VlmSnappingConfig &other ) const;
    bool operator!=( const VlmSnappingConfig &other ) const { return !( *this == other ); }

    //! Back to the defaults: snapping off, active layer, vertices, 12 pixels.
    void reset();

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    VlmSnappingConfig::SnappingMode mode() const { return mMode; }
    void setMode( VlmSnappingConfig::SnappingMode mode ) { mMode = mode; }
    VlmSnappingConfig::SnappingType type() const { return mType; }
    void setType( VlmSnappingConfig::SnappingType type ) { mType = type; }
    double tolerance() const { return mTolerance; }
    void setTolerance( double tolerance ) { mTolerance = tolerance; }
    VlmTolerance::UnitType units() const { return mUnits; }
    void setUnits( VlmTolerance::UnitType units ) { mUnits = units; }
    bool intersectionSnapping() const { return mIntersectionSnapping; }
    void setIntersectionSnapping( bool enabled ) { mIntersectionSnapping = enabled; }

    //! The per-layer settings (layers that were deleted are left out).
    QHash<VlmVectorLayer *, VlmSnappingConfig::IndividualLayerSettings> individualLayerSettings() const;
    //! The settings of \a vl; invalid settings when it has none.
    VlmSnappingConfig::IndividualLayerSettings individualLayerSettings( VlmVectorLayer *vl ) const;
    //! Sets the settings of \a vl (a null layer is ignored).
    void setIndividualLayerSettings( VlmVectorLayer *vl, const VlmSnappingConfig::IndividualLayerSettings &individualLayerSettings );

    //! Reads the "snapping-settings" element of the project document \a doc.
    void readProject( const QDomDocument &doc );
    //! Writes a "snapping-settings" element under the root of \a doc.
    void writeProject( QDomDocument &doc );

    //! Adds default per-layer settings for the vector layers among \a layers; true when any was added.
    bool addLayers( const QList<VlmMapLayer *> &layers );
    //! Removes the per-layer settings of \a layers; true when any was removed.
    bool removeLayers( const QList<VlmMapLayer *> &layers );

    VlmProject *project() const { return mProject; }
    //! Sets the project and resets the configuration to it.
    void setProject( VlmProject *project );

  private:
    QPointer<VlmProject> mProject;
    bool mEnabled = false;
    SnappingMode mMode = ActiveLayer;
    SnappingType mType = Vertex;
    double mTolerance = 12;
    VlmTolerance::UnitType mUnits = VlmTolerance::Pixels;
    bool mIntersectionSnapping = false;
    QHash<VlmVectorLayer *, IndividualLayerSettings> mIndividualLayerSettings;
    //! Guards of the layers of the hash: a deleted layer is never handed out.
    QHash<VlmVectorLayer *, QPointer<VlmVectorLayer>> mGuards;
    // the settings (attributes as read) of layers that the project could not load, by layer id;
    // written back while the project keeps those layers
    QMap<QString, QMap<QString, QString>> mUnloadedLayerSettings;
};

Q_DECLARE_METATYPE( VlmSnappingConfig )

#endif // VLMSNAPPINGCONFIG_H
