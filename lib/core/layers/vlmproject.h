#ifndef VLMPROJECT_H
#define VLMPROJECT_H

#include "velm_core.h"
#include "vlmlabelingenginesettings.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmprojectmetadata.h"
#include "vlmprojectpropertykey.h"
#include "vlmprojecttranslator.h"
#include "vlmreadwritecontext.h"
#include "vlmsnappingconfig.h"
#include "vlmunittypes.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class VlmLayerTree;
class VlmLayerTreeGroup;
class VlmLayerTreeRegistryBridge;
class VlmMapLayer;
class VlmMapLayerStore;
class VlmPathResolver;
class VlmProjectArchive;
class VlmAuxiliaryStorage;
class VlmProjectBadLayerHandler;
class VlmProjectStorage;
class VlmMapThemeCollection;
class VlmLayoutManager;
class VlmAnnotationManager;
class VlmRelationManager;
class VlmTranslationContext;
class VlmAttributeEditorContainer;
class VlmVectorLayer;
class VlmTransactionGroup;

/**
 * A project: the layers, settings and reference systems of one map document.
 *
 * A project is stored as an XML file (".vlm"), as a zip archive (".vlk") holding the
 * project file and its auxiliary storage (".vlx"), or in a project storage back-end when
 * its file name starts with the back-end's type followed by ":". Its settings are kept
 * as scoped entries in a property tree; layers live in the project's layer store.
 */
class VELM_CORE_EXPORT VlmProject : public QObject, public VlmExpressionContextGenerator, public VlmProjectTranslator
{
    Q_OBJECT

  public:
    explicit VlmProject( QObject *parent = nullptr );
    ~VlmProject() override;

    //! The active project, which belongs to the library for the whole run.
    static VlmProject *instance();

    // ---- the document

    //! Sets the title (kept in the project's metadata).
    void setTitle( const QString &title );
    QString title() const;

    //! Sets the file name (or storage URI) of the project; emits fileNameChanged().
    void setFileName( const QString &name );
    QString fileName() const { return mFileName; }
    //! A QFileInfo on the project file (deprecated: use absoluteFilePath(), baseName(), lastModified()).
    QFileInfo fileInfo() const;
    //! The storage back-end of the project, or null for a project in the local file system.
    VlmProjectStorage *projectStorage() const;
    //! The last modification time of the project file.
    QDateTime lastModified() const;
    //! The absolute path of the project file; empty for a project in a storage back-end.
    QString absoluteFilePath() const;
    //! The absolute path of the folder of the project file; empty for a project in a storage back-end.
    QString absolutePath() const;
    //! The base name of the project file; empty for a project in a storage back-end.
    QString baseName() const;

    //! The project's reference system.
    VlmCoordinateReferenceSystem crs() const { return mCrs; }
    //! Sets the reference system; emits crsChanged().
    void setCrs( const VlmCoordinateReferenceSystem &crs );
    //! The ellipsoid acronym used for measurements ("NONE" for planimetric measurements).
    QString ellipsoid() const;
    void setEllipsoid( const QString &ellipsoid );

    VlmCoordinateTransformContext transformContext() const;
    void setTransformContext( const VlmCoordinateTransformContext &context );

    //! Clears the project: no layers, no entries, default settings; emits cleared().
    void clear();

    //! Reads the project from \a filename, which becomes the project's file name on success.
    bool read( const QString &filename );
    //! Reads the project from its current file name.
    bool read();
    //! Reads one "maplayer" node and adds its layer to the project; true when the layer is valid.
    bool readLayer( const QDomNode &layerNode );

    //! Writes the project to \a filename, which becomes the project's file name.
    bool write( const QString &filename );
    //! Writes the project to its current file name; a successful write makes the project clean.
    bool write();

    // ---- entries of the property tree
    bool writeEntry( const QString &scope, const QString &key, bool value );
    bool writeEntry( const QString &scope, const QString &key, double value );
    bool writeEntry( const QString &scope, const QString &key, int value );
    bool writeEntry( const QString &scope, const QString &key, const QString &value );
    bool writeEntry( const QString &scope, const QString &key, const QStringList &value );
    QStringList readListEntry( const QString &scope, const QString &key, const QStringList &def = QStringList(), bool *ok = nullptr ) const;
    QString readEntry( const QString &scope, const QString &key, const QString &def = QString(), bool *ok = nullptr ) const;
    int readNumEntry( const QString &scope, const QString &key, int def = 0, bool *ok = nullptr ) const;
    double readDoubleEntry( const QString &scope, const QString &key, double def = 0, bool *ok = nullptr ) const;
    bool readBoolEntry( const QString &scope, const QString &key, bool def = false, bool *ok = nullptr ) const;
    //! Removes the entry or key \a key of \a scope; true when it is gone.
    bool removeEntry( const QString &scope, const QString &key );
    //! The names of the entries below \a key that hold values.
    QStringList entryList( const QString &scope, const QString &key ) const;
    //! The names of the entries below \a key that hold other keys.
    QStringList subkeyList( const QString &scope, const QString &key ) const;
    //! Writes the property tree to the debug output.
    void dumpProperties() const;

    //! Whether the project has changes that are not written.
    bool isDirty() const { return mDirty; }
    //! Marks the project modified (ignored while a VlmProjectDirtyBlocker lives) or clean.
    void setDirty( bool b = true );

    //! The error of the previous read or write.
    QString error() const { return mError; }

    //! The path resolver for the project file: relative paths unless the "Paths"/"/Absolute" entry is set.
    VlmPathResolver pathResolver() const;
    QString writePath( const QString &filename ) const;
    QString readPath( const QString &filename ) const;

    //! The home path: the preset path (made absolute) or the folder of the project file.
    QString homePath() const;
    QString presetHomePath() const { return mHomePath; }
    void setPresetHomePath( const QString &path );

    VlmUnitTypes::DistanceUnit distanceUnits() const;
    void setDistanceUnits( VlmUnitTypes::DistanceUnit unit );
    VlmUnitTypes::AreaUnit areaUnits() const;
    void setAreaUnits( VlmUnitTypes::AreaUnit unit );

    //! The reference system of new layers: the project's.
    VlmCoordinateReferenceSystem defaultCrsForNewLayers() const;

    //! True when the project was read from or written to a zip archive (".vlk").
    bool isZipped() const;

    // ---- layers
    int count() const;
    VlmMapLayer *mapLayer( const QString &layerId ) const;
    QList<VlmMapLayer *> mapLayersByName( const QString &layerName ) const;
    QMap<QString, VlmMapLayer *> mapLayers() const;
    /**
     * Adds \a mapLayers to the project, which owns them when \a takeOwnership is true.
     * Emits layersAdded() and, when \a addToLegend is true, legendLayersAdded().
     */
    QList<VlmMapLayer *> addMapLayers( const QList<VlmMapLayer *> &mapLayers, bool addToLegend = true, bool takeOwnership = true );
    VlmMapLayer *addMapLayer( VlmMapLayer *mapLayer, bool addToLegend = true, bool takeOwnership = true );
    void removeMapLayers( const QStringList &layerIds );
    void removeMapLayers( const QList<VlmMapLayer *> &layers );
    void removeMapLayer( const QString &layerId );
    void removeMapLayer( VlmMapLayer *layer );
    //! Takes \a layer out of the project without deleting it; the caller owns it.
    VlmMapLayer *takeMapLayer( VlmMapLayer *layer );
    void removeAllMapLayers();
    //! Reads every layer's data source again.
    void reloadAllLayers();
    VlmMapLayerStore *layerStore();
    const VlmMapLayerStore *layerStore() const;
    //! Replaces the bad-layer handler by \a handler, which the project owns (null restores the default one).
    void setBadLayerHandler( VlmProjectBadLayerHandler *handler );
    VlmProjectBadLayerHandler *badLayerHandler() const { return mBadLayerHandler.get(); }
    /**
     * The ids of the layers that the project's file holds and that could not be loaded when it
     * was read (their data was missing). The project keeps their elements as the file held them
     * and writes them back, so that a project saved while a file is away reads whole again
     * once it is back; a layer added later with the same id takes the place of the kept one.
     */
    QStringList unloadedLayerIds() const { return mUnloadedLayers.keys(); }
    //! True when the layer \a layerId is one of unloadedLayerIds().
    bool isUnloadedLayer( const QString &layerId ) const { return mUnloadedLayers.contains( layerId ); }

    QStringList nonIdentifiableLayers() const { return mNonIdentifiableLayers; }
    void setNonIdentifiableLayers( const QList<VlmMapLayer *> &layers );
    void setNonIdentifiableLayers( const QStringList &layerIds );
    QList<VlmVectorLayer *> avoidIntersectionsLayers() const;
    void setAvoidIntersectionsLayers( const QList<VlmVectorLayer *> &layers );
    QSet<VlmMapLayer *> requiredLayers() const;
    void setRequiredLayers( const QSet<VlmMapLayer *> &layers );

    // ---- embedded layers and groups
    /**
     * Reads the layer group \a groupName of the project file \a projectFilePath and returns a
     * copy of it whose layers come from that file: they are added to this project (not to its
     * layer tree), read-only, and written to this project's file as references to the other
     * file. The group and each node below it carry the custom property "embedded"; the group
     * also carries "embedded_project", the absolute path of the other file. The layers whose
     * ids are in \a invisibleLayers start unchecked. Returns null when the file cannot be read
     * or has no group of that name. The group has no parent: it belongs to the tree it is put
     * in; one that is never put in a tree is deleted with the project.
     */
    VlmLayerTreeGroup *createEmbeddedGroup( const QString &groupName, const QString &projectFilePath, const QStringList &invisibleLayers );
    //! The absolute path of the project file from which the layer \a id is embedded, or an empty string.
    QString layerIsEmbedded( const QString &id ) const;

    // ---- services and settings
    VlmRelationManager *relationManager() const { return mRelationManager; }
    //! The auxiliary storage of the project, owned by the project.
    VlmAuxiliaryStorage *auxiliaryStorage();
    const VlmAuxiliaryStorage *auxiliaryStorage() const;
    //! The root of the project's layer tree: layers added to the legend appear in it, removed layers leave it.
    VlmLayerTree *layerTreeRoot() const { return mLayerTreeRoot; }
    //! The bridge that keeps the layer tree in step with the project's layers.
    VlmLayerTreeRegistryBridge *layerTreeRegistryBridge() const { return mLayerTreeRegistryBridge; }
    //! The map themes of the project.
    VlmMapThemeCollection *mapThemeCollection() { return mMapThemeCollection; }

    //! The print layouts and reports of the project, stored in the project file.
    VlmLayoutManager *layoutManager() { return mLayoutManager; }
    const VlmLayoutManager *layoutManager() const { return mLayoutManager; }

    //! The annotations of the project, stored in the project file.
    VlmAnnotationManager *annotationManager() { return mAnnotationManager; }
    const VlmAnnotationManager *annotationManager() const { return mAnnotationManager; }

    //! A copy of the snapping configuration.
    VlmSnappingConfig snappingConfig() const { return mSnappingConfig; }
    //! Replaces the snapping configuration; emits snappingConfigChanged() when it differs.
    void setSnappingConfig( const VlmSnappingConfig &snappingConfig );
    VlmProjectMetadata metadata() const { return mMetadata; }
    //! Replaces the metadata; emits metadataChanged().
    void setMetadata( const VlmProjectMetadata &metadata );

    QVariantMap customVariables() const { return mCustomVariables; }
    void setCustomVariables( const QVariantMap &variables );

    bool trustLayerMetadata() const { return mTrustLayerMetadata; }
    void setTrustLayerMetadata( bool trust );
    bool autoTransaction() const { return mAutoTransaction; }
    void setAutoTransaction( bool autoTransaction );
    /**
     * The project's transaction group for \a providerKey and \a connString, or null when there
     * is none. The project keeps ownership. Groups exist while automatic transactions are on:
     * each vector layer whose data source supports transactions joins the group of its source.
     */
    VlmTransactionGroup *transactionGroup( const QString &providerKey, const QString &connString );
    bool evaluateDefaultValues() const { return mEvaluateDefaultValues; }
    void setEvaluateDefaultValues( bool evaluateDefaultValues );
    bool topologicalEditing() const;
    void setTopologicalEditing( bool enabled );

    //! Translates with the project's translation (the source text while none is loaded).
    QString translate( const QString &context, const QString &sourceText, const char *disambiguation = nullptr, int n = -1 ) const override;
    //! Registers the project's translatable texts (layer names, form container names, relation names) in \a translationContext.
    void registerTranslatableObjects( VlmTranslationContext *translationContext );
    /**
     * Registers the names of the form containers below \a parent, recursively, in
     * \a translationContext under the context of the layer \a layerId.
     */
    void registerTranslatableContainers( VlmTranslationContext *translationContext, VlmAttributeEditorContainer *parent, const QString &layerId );
    /**
     * Collects the project's translatable texts into the TS file "<base name>.ts" beside the
     * project file, for \a locale. A project without a file writes nothing.
     */
    void generateTsFile( const QString &locale );

    //! The global and project scopes.
    VlmExpressionContext createExpressionContext() const override;

  public:
    // labeling
    //! A copy of the project's labeling engine settings (kept in the project's entries).
    VlmLabelingEngineSettings labelingEngineSettings() const;
    //! Stores the labeling engine settings in the project and announces the change.
    void setLabelingEngineSettings( const VlmLabelingEngineSettings &settings );

  signals:
    void isDirtyChanged( bool dirty );
    void legendLayersAdded( const QList<VlmMapLayer *> &layers );
    void layerWasAdded( VlmMapLayer *layer );
    void layersAdded( const QList<VlmMapLayer *> &layers );
    void removeAll();
    void layerRemoved( const QString &layerId );
    void layersRemoved( const QStringList &layerIds );
    void layerWillBeRemoved( const QString &layerId );
    void layerWillBeRemoved( VlmMapLayer *layer );
    void layersWillBeRemoved( const QStringList &layerIds );
    void layersWillBeRemoved( const QList<VlmMapLayer *> &layers );
    void metadataChanged();
    void labelingEngineSettingsChanged();
    void mapThemeCollectionChanged();
    void avoidIntersectionsLayersChanged();
    void topologicalEditingChanged();
    void transactionGroupsChanged();
    void missingDatumTransforms( const QStringList &missingTransforms );
    void transformContextChanged();
    void ellipsoidChanged( const QString &ellipsoid );
    void crsChanged();
    void customVariablesChanged();
    void snappingConfigChanged( const VlmSnappingConfig &config );
    void homePathChanged();
    void fileNameChanged();
    void nonIdentifiableLayersChanged( QStringList nonIdentifiableLayers );
    void loadingLayerMessageReceived( const QString &layerName, const QList<VlmReadWriteContext::ReadWriteMessage> &messages );
    void loadingLayer( const QString &layerName );
    void layerLoaded( int i, int n );
    void oldProjectVersionWarning( const QString & );
    void projectSaved();
    void writeMapLayer( VlmMapLayer *mapLayer, QDomElement &layerElem, QDomDocument &doc );
    void readMapLayer( VlmMapLayer *mapLayer, const QDomElement &layerNode );
    void writeProject( QDomDocument & );
    void readProjectWithContext( const QDomDocument &, VlmReadWriteContext &context );
    void readProject( const QDomDocument & );
    void cleared();

  private:
    friend class VlmProjectDirtyBlocker;

    VlmProjectPropertyKey *findKey( const QString &scope, const QString &key, bool create, QString &valueName ) const;
    bool writeEntryValue( const QString &scope, const QString &key, const QVariant &value );
    QVariant readEntryValue( const QString &scope, const QString &key, bool *found ) const;
    bool readDocument( const QByteArray &content, const QString &fileName, VlmReadWriteContext &context );
    VlmMapLayer *createLayer( const QDomElement &layerElement, VlmReadWriteContext &context, bool &valid );
    QByteArray writeDocument( const QString &fileName );
    void resetState();
    void forwardStoreSignals();
    //! The layers of \a layers that are still the project's (compared by address, never read).
    QList<VlmMapLayer *> stillHeld( const QList<VlmMapLayer *> &layers ) const;
    void connectLayerTree();
    void readLayerTree( const QDomElement &root, const VlmReadWriteContext &context );
    //! Reads the layer \a layerId of the project file \a projectFilePath into this project as an embedded layer.
    VlmMapLayer *createEmbeddedLayer( const QString &layerId, const QString &projectFilePath, int depth = 0 );
    //! Replaces the embedded groups read from this project's file by the groups they refer to.
    void resolveEmbeddedGroups( VlmLayerTreeGroup *group );
    //! Deletes the embedded groups that were never put in a tree.
    void deleteUnplacedEmbeddedGroups();
    //! Keeps the layers of \a badLayers that are still not in the project (see unloadedLayerIds()).
    void keepUnloadedLayers( const QList<QDomNode> &badLayers, const VlmPathResolver &resolver );
    //! The ids of \a listIds that are unloaded layers and not in \a current, for writing a layer list back.
    QStringList unloadedIdsOf( const QStringList &listIds, const QStringList &current ) const;
    // the layers that could not be loaded, as the file held them, by layer id (in mUnloadedDocument)
    QDomDocument mUnloadedDocument;
    QMap<QString, QDomElement> mUnloadedLayers;
    // what the paths of the kept elements are relative to
    QString mUnloadedBaseFileName;
    // the ids of unloaded layers in the project's layer lists, by property entry
    QMap<QString, QStringList> mUnloadedListIds;
    // the project file of each embedded layer, by layer id
    QHash<QString, QString> mEmbeddedLayers;
    // groups made by createEmbeddedGroup(), which have no parent until a tree takes them
    QList<QPointer<VlmLayerTreeGroup>> mEmbeddedGroups;

    VlmMapLayerStore *mLayerStore = nullptr;
    VlmRelationManager *mRelationManager = nullptr;
    VlmLayerTree *mLayerTreeRoot = nullptr;
    VlmLayerTreeRegistryBridge *mLayerTreeRegistryBridge = nullptr;
    VlmMapThemeCollection *mMapThemeCollection = nullptr;
    VlmLayoutManager *mLayoutManager = nullptr;
    VlmAnnotationManager *mAnnotationManager = nullptr;
    std::unique_ptr<VlmProjectBadLayerHandler> mBadLayerHandler;
    std::unique_ptr<VlmProjectArchive> mArchive;
    // the auxiliary database of the project's vector layers
    std::unique_ptr<VlmAuxiliaryStorage> mAuxiliaryStorage;
    //! Commits the auxiliary layers of the vector layers, so that their data are in the database.
    void commitAuxiliaryLayers();
    VlmProjectPropertyKey mProperties;
    VlmProjectMetadata mMetadata;
    VlmSnappingConfig mSnappingConfig;
    QString mFileName;
    QString mError;
    QString mHomePath;
    VlmCoordinateReferenceSystem mCrs;
    VlmCoordinateTransformContext mTransformContext;
    QVariantMap mCustomVariables;
    QStringList mNonIdentifiableLayers;
    QStringList mAvoidIntersectionsLayers;
    QStringList mRequiredLayers;
    bool mDirty = false;
    int mDirtyBlockCount = 0;
    bool mTrustLayerMetadata = false;
    bool mAutoTransaction = false;
    bool mEvaluateDefaultValues = false;
    // transaction groups by (provider key, connection string), owned by the project
    QMap<QPair<QString, QString>, VlmTransactionGroup *> mTransactionGroups;
    //! Puts the vector layers among \a layers into the group of their data source.
    void addToTransactionGroups( const QList<VlmMapLayer *> &layers );
    //! Deletes the groups left without layers (all of them when \a all is set).
    void cleanTransactionGroups( bool all = false );
};

#endif // VLMPROJECT_H
