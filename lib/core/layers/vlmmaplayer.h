#ifndef VLMMAPLAYER_H
#define VLMMAPLAYER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmerror.h"
#include "vlmlayermetadata.h"
#include "vlmmaplayerdependency.h"
#include "vlmobjectcustomproperties.h"
#include "vlmreadwritecontext.h"
#include "vlmrectangle.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QObject>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTimer;
class QUndoStack;
class VlmAbstract3DRenderer;
class VlmDataProvider;
class VlmMapLayerLegend;
class VlmMapLayerRenderer;
class VlmMapLayerStyleManager;
class VlmProject;
class VlmRenderContext;

/**
 * Base class for all map layer types: vector, raster, mesh and plug-in layers.
 *
 * A layer has an id that is unique for its lifetime, a name, a data source, a reference
 * system and an extent; it keeps its custom properties, its named styles (through its style
 * manager) and its dependencies on other layers. Its style is saved to and loaded from style
 * files (".vst"), the user's style database ("velm.db") and SLD documents; its state is read
 * from and written to the "maplayer" element of a project document.
 */
class VELM_CORE_EXPORT VlmMapLayer : public QObject
{
    Q_OBJECT

  public:
    //! Kinds of layers.
    enum LayerType
    {
      VectorLayer,
      RasterLayer,
      PluginLayer,
      MeshLayer
    };

    //! Kinds of files that a layer saves its properties in.
    enum PropertyType
    {
      Style = 0,
      Metadata,
    };

    //! Flags of a layer, which steer the user interface only.
    enum LayerFlag
    {
      Identifiable = 1 << 0,
      Removable = 1 << 1,
      Searchable = 1 << 2,
    };
    Q_DECLARE_FLAGS( LayerFlags, LayerFlag )
    Q_FLAG( LayerFlags )

    //! Parts of a layer's style that a style operation takes into account.
    enum StyleCategory
    {
      LayerConfiguration = 1 << 0,
      Symbology = 1 << 1,
      Symbology3D = 1 << 2,
      Labeling = 1 << 3,
      Fields = 1 << 4,
      Forms = 1 << 5,
      Actions = 1 << 6,
      MapTips = 1 << 7,
      Diagrams = 1 << 8,
      AttributeTable = 1 << 9,
      Rendering = 1 << 10,
      CustomProperties = 1 << 11,
      GeometryOptions = 1 << 12,
      AllStyleCategories = LayerConfiguration | Symbology | Symbology3D | Labeling | Fields | Forms | Actions |
                           MapTips | Diagrams | AttributeTable | Rendering | CustomProperties | GeometryOptions,
    };
    Q_DECLARE_FLAGS( StyleCategories, StyleCategory )
    Q_FLAG( StyleCategories )

    /**
     * Constructor of a layer of the kind \a type named \a name on the data source \a source.
     * The layer gets a new unique id made from its name.
     */
    VlmMapLayer( VlmMapLayer::LayerType type = VectorLayer, const QString &name = QString(), const QString &source = QString() );

    //! Emits willBeDeleted() while the layer is still intact, then releases what it owns.
    ~VlmMapLayer() override;

    /**
     * Emits willBeDeleted() unless it was emitted already. Each kind of layer calls it first in
     * its destructor, and deleteWhenIdle() before it deletes the layer, so that the slots read a
     * layer that is still whole (a Python subclass instance is detached by its own destructor,
     * before the library's runs).
     */
    void emitWillBeDeleted();

    //! Whether an operation of the layer that emits signals in its middle is running.
    bool isInUse() const { return mInUse > 0; }

    /**
     * Deletes the layer: at once when no operation of it is running and no library call is
     * running below on this thread (VlmIdleQueue::isCallRunning()); otherwise (a slot removed
     * the layer) once the last running operation returned and control is back with the
     * outermost caller: in the layer's event loop, or with the script that made the call
     * (VlmIdleQueue). The owner of the layer (a
     * layer store) calls this instead of deleting it; adding the layer to a store again
     * before then gives the deletion up.
     */
    void deleteWhenIdle();

    //! Whether the layer left its store and waits for its deletion (deleteWhenIdle()).
    bool isDeletionPending() const { return mDeletePending; }

    VlmMapLayer( const VlmMapLayer &rhs ) = delete;
    VlmMapLayer &operator=( const VlmMapLayer &rhs ) = delete;

    //! A new layer equal to this one except for its id; the caller owns it.
    virtual VlmMapLayer *clone() const = 0;

    //! The kind of the layer.
    VlmMapLayer::LayerType type() const { return mLayerType; }

    //! The flags of the layer.
    VlmMapLayer::LayerFlags flags() const { return mFlags; }
    //! Sets the flags of the layer and emits flagsChanged().
    void setFlags( VlmMapLayer::LayerFlags flags );

    //! The unique id of the layer.
    QString id() const { return mID; }

    //! Sets the display name of the layer and emits nameChanged() when it changes.
    void setName( const QString &name );
    //! The display name of the layer.
    QString name() const { return mLayerName; }

    //! The data provider of the layer, or null when it has none.
    virtual VlmDataProvider *dataProvider();
    virtual const VlmDataProvider *dataProvider() const;

    void setShortName( const QString &shortName ) { mShortName = shortName; }
    QString shortName() const { return mShortName; }
    void setTitle( const QString &title ) { mTitle = title; }
    QString title() const { return mTitle; }
    void setAbstract( const QString &abstract ) { mAbstract = abstract; }
    QString abstract() const { return mAbstract; }
    void setKeywordList( const QString &keywords ) { mKeywordList = keywords; }
    QString keywordList() const { return mKeywordList; }
    void setDataUrl( const QString &dataUrl ) { mDataUrl = dataUrl; }
    QString dataUrl() const { return mDataUrl; }
    void setDataUrlFormat( const QString &dataUrlFormat ) { mDataUrlFormat = dataUrlFormat; }
    QString dataUrlFormat() const { return mDataUrlFormat; }
    void setAttribution( const QString &attrib ) { mAttribution = attrib; }
    QString attribution() const { return mAttribution; }
    void setAttributionUrl( const QString &attribUrl ) { mAttributionUrl = attribUrl; }
    QString attributionUrl() const { return mAttributionUrl; }
    void setMetadataUrl( const QString &metaUrl ) { mMetadataUrl = metaUrl; }
    QString metadataUrl() const { return mMetadataUrl; }
    void setMetadataUrlType( const QString &metaUrlType ) { mMetadataUrlType = metaUrlType; }
    QString metadataUrlType() const { return mMetadataUrlType; }
    void setMetadataUrlFormat( const QString &metaUrlFormat ) { mMetadataUrlFormat = metaUrlFormat; }
    QString metadataUrlFormat() const { return mMetadataUrlFormat; }
    void setLegendUrl( const QString &legendUrl ) { mLegendUrl = legendUrl; }
    QString legendUrl() const { return mLegendUrl; }
    void setLegendUrlFormat( const QString &legendUrlFormat ) { mLegendUrlFormat = legendUrlFormat; }
    QString legendUrlFormat() const { return mLegendUrlFormat; }

    //! Sets the composition mode with which the layer is drawn and emits blendModeChanged().
    void setBlendMode( QPainter::CompositionMode blendMode );
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

    //! Does nothing in the base class: the layer kinds reload their data.
    virtual void reload() {}

    //! A new renderer that draws the layer in \a rendererContext; the caller owns it.
    virtual VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) = 0;

    //! The extent of the layer.
    virtual VlmRectangle extent() const { return mExtent; }

    //! Whether the layer is valid and can be used.
    bool isValid() const { return mValid; }

    //! The data source, user names and passwords removed for display.
    QString publicSource() const;
    //! The data source of the layer (may hold user names and passwords).
    QString source() const { return mDataSource; }

    //! The sub-layers of the data source.
    virtual QStringList subLayers() const { return QStringList(); }
    //! Reorders the previously selected sub-layers, from bottom to top.
    virtual void setLayerOrder( const QStringList &layers ) { Q_UNUSED( layers ) }
    //! Shows or hides a sub-layer.
    virtual void setSubLayerVisibility( const QString &name, bool visible ) { Q_UNUSED( name ) Q_UNUSED( visible ) }

    //! Whether the layer is being edited.
    virtual bool isEditable() const { return false; }
    //! Whether the layer has a spatial extent.
    virtual bool isSpatial() const { return true; }
    //! Whether the layer is read only.
    bool readOnly() const { return isReadOnly(); }

    /**
     * Reads the layer's state from the "maplayer" element \a layerElement: its identity,
     * source (through decodedSource()), reference system, extent, flags, dependencies, scale
     * and refresh settings, custom properties and named styles, then readXml() and
     * readSymbology(). True on success.
     */
    bool readLayerXml( const QDomElement &layerElement, VlmReadWriteContext &context );

    /**
     * Writes the layer's state into the "maplayer" element \a layerElement of \a document,
     * the source through encodedSource(), then writeXml() and writeSymbology().
     */
    bool writeLayerXml( QDomElement &layerElement, QDomDocument &document, const VlmReadWriteContext &context ) const;

    //! Turns references to other layers, kept as ids after reading, into layers of \a project.
    virtual void resolveReferences( VlmProject *project ) { Q_UNUSED( project ) }

    //! The keys of the custom properties.
    QStringList customPropertyKeys() const { return mCustomProperties.keys(); }
    //! Sets a custom property; custom properties are saved in the project file.
    void setCustomProperty( const QString &key, const QVariant &value );
    //! The custom property \a value (its key), or \a defaultValue when the layer has none.
    QVariant customProperty( const QString &value, const QVariant &defaultValue = QVariant() ) const;
    //! Replaces all custom properties of the layer by \a properties.
    void setCustomProperties( const VlmObjectCustomProperties &properties );
    //! The custom properties of the layer.
    const VlmObjectCustomProperties &customProperties() const { return mCustomProperties; }
    //! Removes the custom property \a key.
    void removeCustomProperty( const QString &key );

    //! The errors of the layer.
    virtual VlmError error() const { return mError; }

    //! The reference system of the layer.
    VlmCoordinateReferenceSystem crs() const { return mCRS; }
    //! Sets the reference system; emits crsChanged() when \a emitSignal is true.
    void setCrs( const VlmCoordinateReferenceSystem &srs, bool emitSignal = true );

    //! The name capitalised and with underscores as spaces.
    static QString formatLayerName( const QString &name );

    //! The file extension of the property files of kind \a type: ".vst" or ".vmx".
    static QString extensionPropertyType( VlmMapLayer::PropertyType type );

    /**
     * Reads the metadata document stored under \a uri in the metadata table of the SQLite
     * database \a db into \a vmx; false when the database or the record is missing.
     */
    bool loadNamedMetadataFromDatabase( const QString &db, const QString &uri, QString &vmx );

    /**
     * The URI of the layer's default style: for a file data source the file's path with the
     * ".vst" extension, else the public source (which names a record of the user database).
     */
    virtual QString styleURI() const;

    //! Loads the default style (the style at styleURI()); \a resultFlag tells whether it worked.
    virtual QString loadDefaultStyle( bool &resultFlag );

    /**
     * Loads the style at \a uri: a style file when \a uri names a readable file, else the
     * record of that URI in the user's style database. Only the \a categories are applied.
     * \a resultFlag is false when nothing could be loaded; the layer is then unchanged.
     */
    virtual QString loadNamedStyle( const QString &uri, bool &resultFlag,
                                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories );

    //! Reads the style document stored under \a uri in the SQLite database \a db into \a qml.
    virtual bool loadNamedStyleFromDatabase( const QString &db, const QString &uri, QString &qml );

    /**
     * Applies the style document \a doc (the root element "velm" of a style file). False with
     * \a errorMessage when the document is not a style or cannot be applied; nothing of it is
     * applied then.
     */
    virtual bool importNamedStyle( QDomDocument &doc, QString &errorMessage,
                                   VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories );

    //! Writes the layer's style into \a doc as a style document.
    virtual void exportNamedStyle( QDomDocument &doc, QString &errorMsg, const VlmReadWriteContext &context = VlmReadWriteContext(),
                                   VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const;

    //! Writes the layer's style as an SLD document (StyledLayerDescriptor 1.1.0) into \a doc.
    virtual void exportSldStyle( QDomDocument &doc, QString &errorMsg ) const;

    //! Saves the style at styleURI().
    virtual QString saveDefaultStyle( bool &resultFlag );

    /**
     * Saves the style at \a uri: into that file when \a uri ends with ".vst" or names an
     * existing file, else as the record of \a uri in the user's style database.
     */
    virtual QString saveNamedStyle( const QString &uri, bool &resultFlag, StyleCategories categories = AllStyleCategories );

    //! Saves the style as an SLD file (".sld" added when missing).
    virtual QString saveSldStyle( const QString &uri, bool &resultFlag ) const;

    //! Loads the style from the SLD file \a uri.
    virtual QString loadSldStyle( const QString &uri, bool &resultFlag );

    //! Reads the style from the "NamedLayer" element \a node of an SLD document.
    virtual bool readSld( const QDomNode &node, QString &errorMessage )
    {
      Q_UNUSED( node )
      errorMessage = QStringLiteral( "Layer type %1 not supported" ).arg( static_cast<int>( type() ) );
      return false;
    }

    //! Reads the symbology (the style and the layer kind's own parts) from \a node.
    virtual bool readSymbology( const QDomNode &node, QString &errorMessage,
                                VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) = 0;

    //! Reads the style from \a node; the base implementation does nothing and returns false.
    virtual bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                            VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories );

    //! Writes the symbology into \a node.
    virtual bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage,
                                 const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const = 0;

    //! Writes the style into \a node; the base implementation does nothing and returns false.
    virtual bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                             VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const;

    //! The undo stack of data edits.
    QUndoStack *undoStack();
    //! The undo stack of style edits.
    QUndoStack *undoStackStyles();

    //! Sets the refresh-on-notify message.
    void setRefreshOnNofifyMessage( const QString &message ) { mRefreshOnNofifyMessage = message; }
    //! Enables or disables the refresh when the data provider notifies.
    void setRefreshOnNotifyEnabled( bool enabled );
    QString refreshOnNotifyMessage() const { return mRefreshOnNofifyMessage; }
    bool isRefreshOnNotifyEnabled() const { return mIsRefreshOnNofifyEnabled; }

    //! The style manager of the layer, owned by the layer.
    VlmMapLayerStyleManager *styleManager() const { return mStyleManager; }

    //! Sets the 3D renderer; the layer takes ownership (null allowed).
    void setRenderer3D( VlmAbstract3DRenderer *renderer );
    VlmAbstract3DRenderer *renderer3D() const { return mRenderer3D; }

    //! Whether the layer is visible at the scale denominator \a scale.
    bool isInScaleRange( double scale ) const;
    //! The most zoomed-out scale denominator at which the layer is drawn (0: no limit).
    double minimumScale() const { return mMinScale; }
    //! The most zoomed-in scale denominator at which the layer is drawn (0: no limit).
    double maximumScale() const { return mMaxScale; }
    bool hasScaleBasedVisibility() const { return mScaleBasedVisibility; }

    bool hasAutoRefreshEnabled() const { return mAutoRefreshEnabled; }
    //! The auto refresh interval in milliseconds.
    int autoRefreshInterval() const { return mAutoRefreshInterval; }
    void setAutoRefreshInterval( int interval );
    void setAutoRefreshEnabled( bool enabled );

    //! Sets the legend; the layer takes ownership (null allowed) and emits legendChanged().
    void setLegend( VlmMapLayerLegend *legend );
    VlmMapLayerLegend *legend() const { return mLegend; }

    //! The time of the last change of the data source.
    virtual QDateTime timestamp() const { return QDateTime(); }

    //! Emits repaintRequested() with \a deferredUpdate.
    void triggerRepaint( bool deferredUpdate = false );

    //! Emits styleChanged().
    void emitStyleChanged();

    //! The dependencies of the layer: the user's and its data provider's.
    virtual QSet<VlmMapLayerDependency> dependencies() const;

    /**
     * Sets the user's dependencies of the layer (others are ignored); false, with nothing
     * changed, when they would make a cycle.
     */
    virtual bool setDependencies( const QSet<VlmMapLayerDependency> &layers );

  public slots:
    void setMinimumScale( double scale ) { mMinScale = scale; }
    void setMaximumScale( double scale ) { mMaxScale = scale; }
    void setScaleBasedVisibility( bool enabled ) { mScaleBasedVisibility = enabled; }

  signals:
    void flagsChanged();
    void metadataChanged();
    void autoRefreshIntervalChanged( int interval );
    //! Emitted by the destructor while the layer is still intact.
    void willBeDeleted();
    void dependenciesChanged();
    void configChanged();
    void renderer3DChanged();
    void legendChanged();
    void styleChanged();
    void rendererChanged();
    void blendModeChanged( QPainter::CompositionMode blendMode );
    void dataChanged();
    void recalculateExtents();
    void repaintRequested( bool deferredUpdate = false );
    void crsChanged();
    void nameChanged();
    void statusChanged( const QString &status );

  protected:
    //! Copies the common attributes of this layer into \a layer (nothing for a null layer).
    void clone( VlmMapLayer *layer ) const;

    //! Sets the extent of the layer.
    virtual void setExtent( const VlmRectangle &rect ) { mExtent = rect; }

    void setValid( bool valid ) { mValid = valid; }

    //! Reads the layer kind's own state; the base implementation reads nothing.
    virtual bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context );
    //! Writes the layer kind's own state; the base implementation writes nothing.
    virtual bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const;

    //! The data source as stored in a project: a file path made relative or absolute by the context's path resolver.
    virtual QString encodedSource( const QString &source, const VlmReadWriteContext &context ) const;
    //! The data source read from a project: a stored relative path made absolute by the context's path resolver.
    virtual QString decodedSource( const QString &source, const QString &dataProvider, const VlmReadWriteContext &context ) const;

    //! Reads the "customproperties" element of \a layerNode (only keys starting with \a keyStartsWith).
    void readCustomProperties( const QDomNode &layerNode, const QString &keyStartsWith = QString() );
    void writeCustomProperties( QDomNode &layerNode, QDomDocument &doc ) const;

    //! Reads the named styles from the "map-layer-style-manager" element of \a layerNode.
    void readStyleManager( const QDomNode &layerNode );
    void writeStyleManager( QDomNode &layerNode, QDomDocument &doc ) const;

    //! Writes the style parts common to all layer kinds (flags, scales, blend mode, custom properties).
    void writeCommonStyle( QDomElement &layerElement, QDomDocument &document, const VlmReadWriteContext &context,
                           VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const;
    void readCommonStyle( const QDomElement &layerElement, const VlmReadWriteContext &context,
                          VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories );

    //! Writes only the common style parts into \a node: the whole style of a layer kind that
    //! has no style of its own. False when \a node is not an element.
    bool writeCommonStyleOnly( QDomNode &node, QDomDocument &document, const VlmReadWriteContext &context,
                               VlmMapLayer::StyleCategories categories ) const
    {
      QDomElement e = node.toElement();
      if ( e.isNull() )
        return false;
      writeCommonStyle( e, document, context, categories );
      return true;
    }
    //! Reads only the common style parts of \a node (see writeCommonStyleOnly()).
    bool readCommonStyleOnly( const QDomNode &node, const VlmReadWriteContext &context,
                              VlmMapLayer::StyleCategories categories )
    {
      readCommonStyle( node.toElement(), context, categories );
      return true;
    }

    //! Sets the data source.
    void setDataSourcePrivate( const QString &source ) { mDataSource = source; }

    void appendError( const VlmErrorMessage &error ) { mError.append( error ); }
    void setError( const VlmError &error ) { mError = error; }

    //! Whether \a layers would make a cycle through this layer.
    bool hasDependencyCycle( const QSet<VlmMapLayerDependency> &layers ) const;

  private:
    virtual bool isReadOnly() const { return true; }

    //! The style file that importNamedStyle() reads from while loadNamedStyle() runs: the
    //! files its symbols use are stored relative to it.
    QString mStyleFileBase;

    //! Running operations (VlmMapLayerInUse scopes) and whether a deletion waits for them.
    int mInUse = 0;
    bool mDeletePending = false;
    bool mWillBeDeletedEmitted = false;
    //! Posts the deletion of the layer until control is back with the outermost caller.
    void postDeletion();
    //! Gives up a deletion that waits for a running operation (the layer was added again).
    void cancelPendingDeletion() { mDeletePending = false; }
    friend class VlmMapLayerStore;
    //! Deletes the layer (after willBeDeleted) unless an operation of it is running again.
    void deleteIfIdle();
    friend class VlmMapLayerInUse;
    /**
     * Makes \a stack, an undo stack of the layer, keep the layer in use while it emits: an undo,
     * redo or index change called on the stack itself emits several signals one after another,
     * and a slot of one of them that removes the layer must not delete the stack under the
     * others.
     */
    void watchUndoStack( QUndoStack *stack );
    //! Counts the layer in use until control is back with the outermost caller (once at a time).
    void holdUntilIdle();
    bool mHeldUntilIdle = false;

    /**
     * Checks that the common style parts in \a element can be read; false with a message when
     * a value is malformed.
     */
    static bool checkCommonStyle( const QDomElement &element, QString &errorMessage );

    QString mDataSource;
    QString mLayerName;
    QString mShortName;
    QString mTitle;
    QString mAbstract;
    QString mKeywordList;
    QString mDataUrl;
    QString mDataUrlFormat;
    QString mAttribution;
    QString mAttributionUrl;
    QString mMetadataUrl;
    QString mMetadataUrlType;
    QString mMetadataUrlFormat;
    QString mLegendUrl;
    QString mLegendUrlFormat;
    QString mRefreshOnNofifyMessage;
    bool mIsRefreshOnNofifyEnabled = false;

    QString mID;
    VlmMapLayer::LayerType mLayerType;
    LayerFlags mFlags = LayerFlags( Identifiable | Removable | Searchable );
    bool mValid = false;
    VlmRectangle mExtent;
    VlmCoordinateReferenceSystem mCRS;
    VlmError mError;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;

    double mMinScale = 0;
    double mMaxScale = 0;
    bool mScaleBasedVisibility = false;

    bool mAutoRefreshEnabled = false;
    int mAutoRefreshInterval = 0;
    QTimer *mRefreshTimer = nullptr;

    VlmObjectCustomProperties mCustomProperties;
    QSet<VlmMapLayerDependency> mDependencies;

    VlmMapLayerStyleManager *mStyleManager = nullptr;
    VlmMapLayerLegend *mLegend = nullptr;
    VlmAbstract3DRenderer *mRenderer3D = nullptr;
    QUndoStack *mUndoStack = nullptr;
    QUndoStack *mUndoStackStyles = nullptr;

    // metadata

  public:

    /**
     * Returns a reference to the layer's metadata store. The metadata is independent of the
     * layer's own properties: its reference system, title or abstract never change them.
     */
    virtual const VlmLayerMetadata &metadata() const;

    //! Sets the layer's \a metadata store (a copy is kept) and emits metadataChanged().
    virtual void setMetadata( const VlmLayerMetadata &metadata );

    //! Obtains the layer's metadata as an HTML document: every section of the metadata.
    virtual QString htmlMetadata() const;

    /**
     * Retrieves the default URI of the layer's metadata: for a layer on an existing file, the
     * file's path with the extension ".vmx" in place of its own; otherwise the data source
     * itself, which then names a record of the user's database.
     */
    virtual QString metadataUri() const;

    /**
     * Retrieves the default metadata for the layer from metadataUri(), and sets \a resultFlag
     * to true when it was loaded. Returns a status or error message.
     */
    QString loadDefaultMetadata( bool &resultFlag );

    /**
     * Loads the metadata named by \a uri: first tried as a ".vmx" file name; when there is no
     * such file, the record of the user's database "velm.db" whose key is \a uri. Sets
     * \a resultFlag to true when the metadata was loaded; an unreadable, malformed or foreign
     * document leaves the layer's metadata unchanged. Returns a status or error message.
     */
    virtual QString loadNamedMetadata( const QString &uri, bool &resultFlag );

    /**
     * Saves the layer's metadata to metadataUri(), and sets \a resultFlag to true when it was
     * saved. Returns a status or error message.
     */
    virtual QString saveDefaultMetadata( bool &resultFlag );

    /**
     * Saves the layer's metadata under \a uri: as a file when \a uri names an existing file
     * or ends with ".vmx", otherwise as the record of the user's database "velm.db" whose key is
     * \a uri. Sets \a resultFlag to true when it was saved. Returns a status or error message.
     */
    QString saveNamedMetadata( const QString &uri, bool &resultFlag );

    /**
     * Sets the layer's metadata from a metadata \a document (the content of a ".vmx" file).
     * Returns true on success; otherwise \a errorMessage says why and the metadata is unchanged.
     */
    bool importNamedMetadata( QDomDocument &document, QString &errorMessage );

    /**
     * Exports the layer's metadata into \a doc, which is replaced by a metadata document
     * (the content of a ".vmx" file). \a errorMsg receives an error message on failure.
     */
    void exportNamedMetadata( QDomDocument &doc, QString &errorMsg ) const;

  private:
    /**
     * Reads the layer's metadata from the "resourceMetadata" child of the layer's project
     * element \a layerElement; a layer element without one leaves the metadata as it is.
     */
    void readLayerMetadataXml( const QDomElement &layerElement );

    //! Writes the layer's metadata as a "resourceMetadata" child of \a layerElement.
    void writeLayerMetadataXml( QDomElement &layerElement, QDomDocument &document ) const;

    VlmLayerMetadata mMetadata;
};

/**
 * Marks a layer in use for as long as it lives: an operation that emits signals in its middle
 * holds one, so that a slot which removes the layer from its store does not delete it under
 * the running operation (VlmMapLayer::deleteWhenIdle()). A null layer is ignored.
 */
class VELM_CORE_EXPORT VlmMapLayerInUse
{
  public:
    explicit VlmMapLayerInUse( VlmMapLayer *layer );
    ~VlmMapLayerInUse();
    VlmMapLayerInUse( const VlmMapLayerInUse & ) = delete;
    VlmMapLayerInUse &operator=( const VlmMapLayerInUse & ) = delete;

  private:
    VlmMapLayer *mLayer = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmMapLayer::LayerFlags )
Q_DECLARE_OPERATORS_FOR_FLAGS( VlmMapLayer::StyleCategories )

#endif // VLMMAPLAYER_H
