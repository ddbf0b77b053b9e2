#ifndef VLMOFFLINEEDITING_H
#define VLMOFFLINEEDITING_H

#include "velm_core.h"

#include <QObject>
#include <QStringList>

class VlmVectorLayer;

/**
 * Converts layers of the current project to be edited from a local SQLite file (SpatiaLite or
 * GeoPackage) and synchronizes the offline edits back to the remote layers.
 */
class VELM_CORE_EXPORT VlmOfflineEditing : public QObject
{
    Q_OBJECT

  public:
    enum ContainerType
    {
      SpatiaLite,
      GPKG,
    };

    enum ProgressMode
    {
      CopyFeatures = 0,
      ProcessFeatures,
      AddFields,
      AddFeatures,
      RemoveFeatures,
      UpdateFeatures,
      UpdateGeometries,
    };
    Q_ENUM( ProgressMode )

    VlmOfflineEditing() = default;

    /**
     * Copies the layers with the ids \a layerIds of the current project into \a offlineDbFile in
     * \a offlineDataPath and makes the project edit them from there.
     */
    bool convertToOfflineProject( const QString &offlineDataPath, const QString &offlineDbFile, const QStringList &layerIds,
                                  bool onlySelected = false, VlmOfflineEditing::ContainerType containerType = SpatiaLite );

    //! Whether the current project is an offline project.
    bool isOfflineProject() const;

    //! Writes the offline edits back to the remote layers and restores their sources.
    void synchronize();

  signals:
    void progressStarted();
    void layerProgressUpdated( int layer, int numLayers );
    void progressModeSet( VlmOfflineEditing::ProgressMode mode, int maximum );
    void progressUpdated( int progress );
    void progressStopped();
    void warning( const QString &title, const QString &message );

  private:
    bool copyLayer( VlmVectorLayer *layer, const QString &dbPath, bool first, bool onlySelected, ContainerType type );
    bool synchronizeLayer( VlmVectorLayer *layer );
};

#endif // VLMOFFLINEEDITING_H
