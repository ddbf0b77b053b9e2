#ifndef VLMGEOMETRYOPTIONS_H
#define VLMGEOMETRYOPTIONS_H

#include "velm_core.h"
#include "vlmgeometry.h"

#include <QDomNode>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/**
 * The VlmGeometryOptions class contains options to automatically adjust geometries to
 * constraints on a layer: removal of duplicate nodes, rounding to a precision grid, and the
 * geometry checks activated on the layer with their configurations.
 */
class VELM_CORE_EXPORT VlmGeometryOptions : public QObject
{
    Q_OBJECT

  public:
    //! Create a new VlmGeometryOptions object.
    VlmGeometryOptions() = default;

    //! Automatically remove duplicate nodes on all geometries which are edited on this layer.
    bool removeDuplicateNodes() const;
    void setRemoveDuplicateNodes( bool value );

    //! The precision in which geometries on this layer should be saved (0.0 disables the rounding).
    double geometryPrecision() const;
    void setGeometryPrecision( double value );

    //! Determines if at least one fix is enabled.
    bool isActive() const;

    //! Apply any fixup steps on the geometry: snapping to the precision grid, then removal of duplicate nodes.
    void apply( VlmGeometry &geometry ) const;

    //! A list of activated geometry checks.
    QStringList geometryChecks() const;
    void setGeometryChecks( const QStringList &geometryChecks );

    //! Access the configuration for the check \a checkId.
    QVariantMap checkConfiguration( const QString &checkId ) const;
    void setCheckConfiguration( const QString &checkId, const QVariantMap &checkConfiguration );

    //! Write the geometry options to the \a node.
    void writeXml( QDomNode &node ) const;
    //! Read the geometry options from \a node.
    void readXml( const QDomNode &node );

  signals:
    //! The geometry precision has been changed.
    void geometryPrecisionChanged();
    //! Automatic removal of duplicate nodes has been enabled or disabled.
    void removeDuplicateNodesChanged();
    //! The list of geometry checks has changed.
    void geometryChecksChanged();
    //! The configuration of a check has changed.
    void checkConfigurationChanged();

  private:
    bool mRemoveDuplicateNodes = false;
    double mGeometryPrecision = 0.0;
    QStringList mGeometryChecks;
    QVariantMap mCheckConfiguration;
};

#endif
