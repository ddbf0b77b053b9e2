#ifndef VLMVECTORLAYER_H
#define VLMVECTORLAYER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmexpressioncontextscopegenerator.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturereadcheck.h"
#include "vlmfeaturerequest.h"
#include "vlmfeaturesink.h"
#include "vlmfeaturesource.h"
#include "vlmfields.h"
#include "vlmmaplayer.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"
#include "vlmaggregatecalculator.h"
#include "vlmdataprovider.h"
#include "vlmgeometry.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QPainter>
#include <QVector>
#include <QReadWriteLock>
#include <QString>
#include <QPointer>
#include <QHash>
#include <memory>

#include "vlmvectordataprovider.h"
#include "vlmvectorsimplifymethod.h"
#include "vlmfieldconstraints.h"
#include "vlmdefaultvalue.h"
#include "vlmeditorwidgetsetup.h"
#include <QSet>
#include <functional>
class VlmFeedback;
class VlmVectorLayerEditBuffer;
class VlmGeometryOptions;
class VlmCurve;
class VlmFeatureRenderer;
class VlmAbstractVectorLayerLabeling;
class VlmDiagramRenderer;
class VlmDiagramLayerSettings;
class VlmVectorLayerFeatureCounter;
class VlmVectorLayerJoinBuffer;
class VlmVectorLayerJoinInfo;
class VlmAuxiliaryLayer;
class VlmAuxiliaryStorage;
class VlmExpressionContext;
// forms, attribute table, conditional styles and actions
class VlmEditFormConfig;
class VlmAttributeTableConfig;
class VlmConditionalLayerStyles;
class VlmActionManager;

/**
 * A layer of vector features: a map layer that is a feature source and a feature sink. The
 * layer creates its data provider from a provider key and a data source ("ogr" when no key
 * is given) through the provider registry, and reads and writes its features through it.
 * See VlmMemoryProvider and VlmOgrProvider for the data sources of the built-in providers.
 * A layer whose provider is not available, or whose data source cannot be read, is not
 * valid and holds no features; the provider's error is the layer's error.
 */
class VELM_CORE_EXPORT VlmVectorLayer : public VlmMapLayer, public VlmExpressionContextGenerator,
  public VlmExpressionContextScopeGenerator, public VlmFeatureSink, public VlmFeatureSource
{
    Q_OBJECT

  public:
    enum EditResult
    {
      Success = 0,
      EmptyGeometry = 1,
      EditFailed = 2,
      FetchFeatureFailed = 3,
      InvalidLayer = 4,
    };
    Q_ENUM( EditResult )

    enum SelectBehavior
    {
      SetSelection,
      AddToSelection,
      IntersectSelection,
      RemoveFromSelection,
    };
    Q_ENUM( SelectBehavior )

    enum VertexMarkerType
    {
      SemiTransparentCircle,
      Cross,
      NoMarker
    };
    Q_ENUM( VertexMarkerType )

    //! Options read when a layer is constructed.
    struct LayerOptions
    {
      explicit LayerOptions( bool loadDefaultStyle = true, bool readExtentFromXml = false )
        : loadDefaultStyle( loadDefaultStyle )
        , readExtentFromXml( readExtentFromXml )
      {}

      //! Whether the default style of the layer is loaded.
      bool loadDefaultStyle = true;
      //! Whether the extent is read from the layer's XML instead of its data.
      bool readExtentFromXml = false;
    };

    /**
     * Constructs a layer named \a baseName on the data source \a path of the provider
     * \a providerLib ("ogr" when it is empty). For the "ogr" and "virtual" providers a file path
     * in \a path that is relative to the working folder is made absolute against it, as GDAL
     * opens it, before the layer keeps it as its source.
     */
    explicit VlmVectorLayer( const QString &path = QString(), const QString &baseName = QString(),
                             const QString &providerLib = QStringLiteral( "ogr" ),
                             const VlmVectorLayer::LayerOptions &options = VlmVectorLayer::LayerOptions() );

    //! Constructs a valid memory layer with the given fields, geometry type and reference system.
    VlmVectorLayer( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs,
                    const QString &baseName );

    ~VlmVectorLayer() override;

    //! The key of the layer's data provider.
    QString providerType() const { return mProviderKey; }

    //! The layer's provider, or null.
    VlmVectorDataProvider *dataProvider() override;
    const VlmVectorDataProvider *dataProvider() const override;

    //! Replaces the data source (and the provider) of the layer.
    void setDataSource( const QString &dataSource, const QString &baseName, const QString &provider, bool loadDefaultStyleFlag = false );
    //! Replaces the data source with provider options.
    void setDataSource( const QString &dataSource, const QString &baseName, const QString &provider,
                        const VlmDataProvider::ProviderOptions &options, bool loadDefaultStyleFlag = false );

    //! The provider's storage type.
    QString storageType() const;
    //! The provider's capabilities, comma separated.
    QString capabilitiesString() const;
    //! The provider's description of the data.
    QString dataComment() const;
    //! Sets the provider's text encoding.
    void setProviderEncoding( const QString &encoding );
    //! Takes the layer's reference system from the provider.
    void setCoordinateSystem();
    //! Synchronises the layer with its source.
    void reload() override;

    //! The subset string of the provider; empty without one.
    virtual QString subsetString() const;
    //! Sets the subset string; false when the provider refuses it.
    virtual bool setSubsetString( const QString &subset );

    //! The simplification settings of drawing.
    const VlmVectorSimplifyMethod &simplifyMethod() const { return mSimplifyMethod; }
    void setSimplifyMethod( const VlmVectorSimplifyMethod &simplifyMethod ) { mSimplifyMethod = simplifyMethod; }

    bool readExtentFromXml() const { return mReadExtentFromXml; }
    void setReadExtentFromXml( bool readExtentFromXml ) { mReadExtentFromXml = readExtentFromXml; }

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    //! The features that match the expression \a expression.
    VlmFeatureIterator getFeatures( const QString &expression ) const
    {
      return getFeatures( VlmFeatureRequest().setFilterExpression( expression ) );
    }
    //! The features with the ids \a fids.
    VlmFeatureIterator getFeatures( const VlmFeatureIds &fids ) const { return getFeatures( VlmFeatureRequest( fids ) ); }
    //! The features whose bounding boxes intersect \a rectangle.
    VlmFeatureIterator getFeatures( const VlmRectangle &rectangle ) const { return getFeatures( VlmFeatureRequest( rectangle ) ); }
    //! The feature with the id \a fid; an invalid feature when there is none.
    VlmFeature getFeature( VlmFeatureId fid ) const
    {
      VlmFeature feature;
      VlmFeatureIterator it = getFeatures( VlmFeatureRequest( fid ) );
      if ( !it.nextFeature( feature ) )
        VlmFeatureReadCheck::finish( it, this, QStringLiteral( "Reading feature %1" ).arg( fid ) );
      return feature;
    }
    //! The geometry of the feature \a fid; a null geometry when there is none.
    VlmGeometry getGeometry( VlmFeatureId fid ) const;

    //! The selected features, through a request whose filter is replaced by the selection.
    VlmFeatureIterator getSelectedFeatures( VlmFeatureRequest request = VlmFeatureRequest() ) const;
    //! Copies of the selected features.
    QList<VlmFeature> selectedFeatures() const;
    const VlmFeatureIds &selectedFeatureIds() const { return mSelectedFeatureIds; }
    int selectedFeatureCount() const { return mSelectedFeatureIds.size(); }
    void select( VlmFeatureId featureId );
    void select( const VlmFeatureIds &featureIds );
    void deselect( VlmFeatureId featureId );
    void deselect( const VlmFeatureIds &featureIds );
    void selectAll();
    void invertSelection();
    void invertSelectionInRectangle( VlmRectangle &rect );
    void removeSelection();
    void selectByExpression( const QString &expression, VlmVectorLayer::SelectBehavior behavior = VlmVectorLayer::SetSelection );
    void selectByIds( const VlmFeatureIds &ids, VlmVectorLayer::SelectBehavior behavior = VlmVectorLayer::SetSelection );
    void selectByRect( VlmRectangle &rect, VlmVectorLayer::SelectBehavior behavior = VlmVectorLayer::SetSelection );
    void modifySelection( const VlmFeatureIds &selectIds, const VlmFeatureIds &deselectIds );
    //! The bounding box of the selected features; (0, 0, 0, 0) without a selection.
    VlmRectangle boundingBoxOfSelected() const;

    //! The features drawn with one legend symbol; -1 until they are counted.
    long long featureCount( const QString &legendKey ) const;
    QSet<QVariant> uniqueValues( int fieldIndex, int limit = -1 ) const override;
    QStringList uniqueStringsMatching( int index, const QString &substring, int limit = -1, VlmFeedback *feedback = nullptr ) const;
    QVariant minimumValue( int index ) const override;
    QVariant maximumValue( int index ) const override;
    //! An aggregate of a field or expression over the layer's features.
    QVariant aggregate( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                        const VlmAggregateCalculator::AggregateParameters &parameters = VlmAggregateCalculator::AggregateParameters(),
                        VlmExpressionContext *context = nullptr, bool *ok = nullptr ) const;
    VlmFeatureSource::FeatureAvailability hasFeatures() const override;
    VlmRectangle sourceExtent() const override;
    //! Recomputes the extent.
    virtual void updateExtents( bool force = false );
    VlmWkbTypes::GeometryType geometryType() const { return VlmWkbTypes::geometryType( wkbType() ); }

    //! The layer's name.
    QString sourceName() const override { return name(); }
    VlmCoordinateReferenceSystem sourceCrs() const override;
    VlmFields fields() const override;
    VlmWkbTypes::Type wkbType() const override;
    long long featureCount() const override;

    /**
     * The features that \a getFeatures reads in \a layerCrs (a layer's own system, which its
     * provider does not report), brought into the request's destination system. For the
     * layer and its snapshots; not bound.
     */
    static VlmFeatureIterator featuresInLayerCrs( const VlmFeatureRequest &request, const VlmCoordinateReferenceSystem &layerCrs,
        const std::function<VlmFeatureIterator( const VlmFeatureRequest & )> &getFeatures );

    /**
     * Adds a feature: in editing mode to the edit buffer (a new negative id is written into
     * \a feature), otherwise through the provider, which gives it a new id; a feature with more
     * attributes than the layer has fields is refused.
     */
    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    //! Adds features as addFeature() does; false when any of them was refused.
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    //! Deletes a feature: in editing mode in the edit buffer, otherwise through the provider.
    bool deleteFeature( VlmFeatureId fid );
    //! Deletes features as deleteFeature() does.
    bool deleteFeatures( const VlmFeatureIds &fids );

    /**
     * Puts the layer into editing mode: from now on edits go into the edit buffer and reach the
     * provider when commitChanges() succeeds. False when the provider cannot edit.
     */
    Q_INVOKABLE bool startEditing();
    //! Whether the layer is in editing mode.
    bool isEditable() const override;
    //! Whether there are edits since the last commit.
    virtual bool isModified() const;
    //! The buffer of uncommitted edits; null outside editing mode (and after rollBack( true )).
    VlmVectorLayerEditBuffer *editBuffer() { return mEditBuffer; }
    const VlmVectorLayerEditBuffer *editBuffer() const { return mEditBuffer; }
    /**
     * Writes the buffered edits to the provider and ends editing. On failure the layer stays in
     * editing mode with the edits that were not written, and commitErrors() tells why.
     */
    Q_INVOKABLE bool commitChanges();
    //! The messages of the last commit.
    QStringList commitErrors() const { return mCommitErrors; }
    /**
     * Ends editing and discards the uncommitted edits; with \a deleteBuffer the buffer is deleted.
     * Called from a slot of a signal that an edit emits (featureAdded, featureDeleted,
     * attributeValueChanged, geometryChanged ...), the rollback is done as soon as the edit
     * command that emitted returned, before the edit call (addFeature ...) returns to its
     * caller; it returns true, and edits that the same call would make after it are refused.
     */
    Q_INVOKABLE bool rollBack( bool deleteBuffer = true );
    //! Sets a feature's geometry in the edit buffer.
    bool changeGeometry( VlmFeatureId fid, VlmGeometry &geometry, bool skipDefaultValue = false );
    //! Sets one attribute value in the edit buffer.
    bool changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant(), bool skipDefaultValues = false );
    //! Sets several attribute values in the edit buffer.
    bool changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues = VlmAttributeMap(), bool skipDefaultValues = false );
    //! Adds a field (not committed).
    bool addAttribute( const VlmField &field );
    //! Deletes a field (not committed).
    virtual bool deleteAttribute( int attr );
    //! Renames a field (not committed).
    bool renameAttribute( int index, const QString &newName );
    //! Deletes several fields (not committed); true when at least one was deleted.
    bool deleteAttributes( const VlmAttributeList &attrs );
    //! Replaces the attributes and the geometry of the feature with the same id (in editing mode).
    bool updateFeature( VlmFeature &feature, bool skipDefaultValues = false );
    //! Deletes the selected features; \a deletedCount receives how many were deleted.
    bool deleteSelectedFeatures( int *deletedCount = nullptr );

    /**
     * Sets or clears the manual read-only state: a read-only layer cannot start editing.
     * False (and nothing changes) while the layer is in editing mode.
     */
    bool setReadOnly( bool readonly = true );
    //! Whether the layer cannot be edited: set read-only, or its provider cannot edit.
    bool isReadOnly() const override;
    //! The geometry rules applied to every edited geometry; owned by the layer.
    VlmGeometryOptions *geometryOptions() const { return mGeometryOptions; }

    /**
     * Opens an edit command: the edits until endEditCommand() form one entry of the undo stack,
     * shown with \a text.
     */
    void beginEditCommand( const QString &text );
    //! Closes the open edit command and keeps it on the undo stack.
    void endEditCommand();
    //! Closes the open edit command and reverts its edits; it does not stay on the undo stack.
    void destroyEditCommand();
    //! Whether an edit command is open.
    bool isEditCommandActive() const { return mEditCommandActive; }

    /**
     * Adds a ring to the first polygon feature that contains it, among the features whose
     * bounding box meets the ring; \a featureId receives the id of that feature.
     */
    VlmGeometry::OperationResult addRing( const QVector<VlmPointXY> &ring, VlmFeatureId *featureId = nullptr );
    //! As addRing() with a curve; the layer takes \a ring over.
    VlmGeometry::OperationResult addRing( VlmCurve *ring, VlmFeatureId *featureId = nullptr );
    //! Adds a part to the single selected feature.
    VlmGeometry::OperationResult addPart( const QList<VlmPointXY> &ring );
    //! Adds a part, given by points that may carry z and m, to the single selected feature.
    VlmGeometry::OperationResult addPart( const VlmPointSequence &ring );
    //! Adds a curve as a part of the single selected feature; the layer takes \a ring over.
    VlmGeometry::OperationResult addPart( VlmCurve *ring );
    //! Splits the features cut by the line (the selected ones when there is a selection).
    VlmGeometry::OperationResult splitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing = false );
    //! Splits the parts cut by the line; the features keep their ids and become multipart.
    VlmGeometry::OperationResult splitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing = false );
    //! Moves a feature by \a dx, \a dy: 0 on success, 1 when the feature has no geometry or cannot be changed.
    int translateFeature( VlmFeatureId featureId, double dx, double dy );
    //! Moves the vertex \a atVertex (counted from 0 across rings and parts) of a feature.
    bool moveVertex( double x, double y, VlmFeatureId atFeatureId, int atVertex );
    //! Moves a vertex to a point that may carry z and m.
    bool moveVertex( const VlmPoint &p, VlmFeatureId atFeatureId, int atVertex );
    //! Inserts a vertex before the vertex \a beforeVertex of a feature.
    bool insertVertex( double x, double y, VlmFeatureId atFeatureId, int beforeVertex );
    //! Inserts a vertex that may carry z and m.
    bool insertVertex( const VlmPoint &point, VlmFeatureId atFeatureId, int beforeVertex );
    //! Deletes a vertex; EmptyGeometry when the feature has no geometry left.
    EditResult deleteVertex( VlmFeatureId featureId, int vertex );
    //! Adds vertices to the segments of other features at every vertex of \a geom: 0 on success.
    int addTopologicalPoints( const VlmGeometry &geom );
    //! Adds vertices to the segments of the features at \a p: 0 on success.
    int addTopologicalPoints( const VlmPointXY &p );
    //! Draws a vertex marker of \a type and \a vertexSize pixels at screen coordinates.
    static void drawVertexMarker( double x, double y, QPainter &p, VlmVectorLayer::VertexMarkerType type, int vertexSize );

    //! A copy of the layer (its features too, for a memory layer) with a new id.
    VlmVectorLayer *clone() const override;

    //! The layer's feature renderer, owned by the layer; null for a layer without one.
    VlmFeatureRenderer *renderer() { return mRenderer; }
    const VlmFeatureRenderer *renderer() const { return mRenderer; }

    // labeling
    //! The labeling of the layer (the layer keeps it), or null.
    // diagrams
    //! The diagram renderer, or null; owned by the layer.
    VlmDiagramRenderer *diagramRenderer() { return mDiagramRenderer; }
    const VlmDiagramRenderer *diagramRenderer() const { return mDiagramRenderer; }
    //! Sets the diagram renderer; the layer takes ownership and deletes the previous one.
    void setDiagramRenderer( VlmDiagramRenderer *r );
    //! The diagram placement settings, or null; owned by the layer.
    const VlmDiagramLayerSettings *diagramLayerSettings() const { return mDiagramLayerSettings; }
    //! Sets the diagram placement settings (copied).
    void setDiagramLayerSettings( const VlmDiagramLayerSettings &s );
    //! Whether the layer has a diagram renderer with enabled diagrams.
    bool diagramsEnabled() const;

    VlmAbstractVectorLayerLabeling *labeling() { return mLabeling; }
    const VlmAbstractVectorLayerLabeling *labeling() const { return mLabeling; }
    //! Sets the labeling; the layer takes ownership and deletes the one it had (null: none).
    void setLabeling( VlmAbstractVectorLayerLabeling *labeling );
    //! Whether labels are drawn: enabled and a labeling is set.
    bool labelsEnabled() const { return mLabelsEnabled && mLabeling; }
    void setLabelsEnabled( bool enabled ) { mLabelsEnabled = enabled; }
    //! Replaces the renderer: the layer takes r (null allowed) and deletes the previous one.
    void setRenderer( VlmFeatureRenderer *r );

    /**
     * Starts counting the features of each legend symbol in a task of the application's task
     * manager and returns it (owned by the manager); symbolFeatureCountMapChanged() tells when
     * featureCount( legendKey ) has the counts. Null when the counts are done already.
     */
    VlmVectorLayerFeatureCounter *countSymbolFeatures();

    //! No renderer until the feature renderers exist: null.
    VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) override;

    //! The bounding box of the features.
    VlmRectangle extent() const override;
    //! True unless the layer has no geometry.
    bool isSpatial() const override;
    //! The user's dependencies and those of the data provider.
    QSet<VlmMapLayerDependency> dependencies() const override;

    bool readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                        VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                         VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                     VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;

    //! Reads the layer name and the scale range of the first rule of an SLD "NamedLayer" element.
    bool readSld( const QDomNode &node, QString &errorMessage ) override;

    // --- styles, rendering settings and styles stored in the data source's database

    //! The layer's opacity, from 0 (transparent) to 1.0 (opaque).
    double opacity() const { return mLayerOpacity; }
    //! Sets the opacity (clamped to 0 .. 1) and emits opacityChanged().
    void setOpacity( double opacity );
    //! The blend mode used to draw each feature.
    QPainter::CompositionMode featureBlendMode() const { return mFeatureBlendMode; }
    //! Sets the feature blend mode and emits featureBlendModeChanged().
    void setFeatureBlendMode( QPainter::CompositionMode blendMode );
    //! Whether the simplification \a simplifyHint of the layer's settings applies in \a renderContext.
    bool simplifyDrawingCanbeApplied( const VlmRenderContext &renderContext, VlmVectorSimplifyMethod::SimplifyHint simplifyHint ) const;

    //! The map tip: HTML that may embed expressions in [% %].
    QString mapTipTemplate() const { return mMapTipTemplate; }
    //! Sets the map tip and emits mapTipTemplateChanged() when it changed.
    void setMapTipTemplate( const QString &mapTipTemplate );
    //! The expression that gives a readable preview of a feature.
    QString displayExpression() const { return mDisplayExpression; }
    //! Sets the display expression and emits displayExpressionChanged() when it changed.
    void setDisplayExpression( const QString &displayExpression );
    //! The display expression when it is a plain field name (without quotes), else an empty string.
    QString displayField() const;

    /**
     * Writes the symbology as SLD 1.1 into \a node (a "NamedLayer" element): the layer name and
     * a user style with the renderer's rules; \a props are passed to the encoding.
     */
    bool writeSld( QDomNode &node, QDomDocument &doc, QString &errorMessage, const QMap<QString, QString> &props = QMap<QString, QString>() ) const;

    //! Loads the default style: the data source's default stored style first, where the provider keeps styles.
    QString loadDefaultStyle( bool &resultFlag ) override;
    using VlmMapLayer::loadNamedStyle;
    /**
     * Loads a named style: the style of that name (or, for the default style URI, the default
     * style) stored in the data source's database, unless \a loadFromLocalDb forces the style
     * file or the user's style database.
     */
    virtual QString loadNamedStyle( const QString &theURI, bool &resultFlag, bool loadFromLocalDb,
                                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories );
    QString loadNamedStyle( const QString &theURI, bool &resultFlag,
                            VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override
    {
      return loadNamedStyle( theURI, resultFlag, false, categories );
    }

    /**
     * Saves the layer's style and its SLD form into the style table of the data source's
     * database under \a name; \a msgError receives the error, empty when none.
     */
    virtual void saveStyleToDatabase( const QString &name, const QString &description, bool useAsDefault,
                                      const QString &uiFileContent, QString &msgError );
    //! Lists the stored styles, those of this layer first; returns how many are of this layer.
    virtual int listStylesInDatabase( QStringList &ids, QStringList &names, QStringList &descriptions, QString &msgError );
    //! The stored style with the id \a styleId; empty with \a msgError set when there is none.
    virtual QString getStyleFromDatabase( const QString &styleId, QString &msgError );
    //! Deletes the stored style with the id \a styleId.
    virtual bool deleteStyleFromDatabase( const QString &styleId, QString &msgError );
    // forms, attribute table, conditional styles and actions: kept in the layer's style XML
    //! A copy of the configuration of the layer's attribute form.
    VlmEditFormConfig editFormConfig() const;
    //! Replaces the configuration of the layer's attribute form; emits editFormConfigChanged().
    void setEditFormConfig( const VlmEditFormConfig &editFormConfig );
    //! A copy of the attribute table configuration, aligned with the layer's fields.
    VlmAttributeTableConfig attributeTableConfig() const;
    void setAttributeTableConfig( const VlmAttributeTableConfig &attributeTableConfig );
    //! The layer's own conditional styles, changed in place; owned by the layer.
    VlmConditionalLayerStyles *conditionalStyles() const;
    //! The layer's own action manager; owned by the layer.
    VlmActionManager *actions();
    const VlmActionManager *actions() const;

    //! A new context holding the layer's scope.
    VlmExpressionContext createExpressionContext() const override;
    //! A new scope named "Layer" with the layer's variables (layer_name, layer_crs) and fields; the caller owns it.
    VlmExpressionContextScope *createExpressionContextScope() const override;


    // ---- fields, joins and field configuration

    //! The indexes of all fields, 0 to the field count minus one.
    VlmAttributeList attributeList() const { return fields().allAttributesList(); }
    //! The fields of the primary key of the provider.
    VlmAttributeList primaryKeyAttributes() const;
    //! The alias of a field, or an empty string.
    QString attributeAlias( int index ) const;
    //! Field name to alias, for every field.
    QMap<QString, QString> attributeAliases() const;
    //! The alias if one is set, else the field name.
    QString attributeDisplayName( int index ) const;
    void setFieldAlias( int index, const QString &aliasString );
    void removeFieldAlias( int index );
    //! Announces that the fields were rebuilt from the provider, joins and expression fields.
    void updateFields();
    //! Resolves the joined layers by their ids in \a project.
    void resolveReferences( VlmProject *project ) override;

    //! Adds a field computed by \a exp; returns its index.
    int addExpressionField( const QString &exp, const VlmField &fld );
    void removeExpressionField( int index );
    void updateExpressionField( int index, const QString &exp );
    //! The expression of the expression field at \a index; empty for other fields.
    QString expressionField( int index ) const;

    //! The constraints of a field: the provider's and the layer's.
    VlmFieldConstraints::Constraints fieldConstraints( int fieldIndex ) const;
    QMap<VlmFieldConstraints::Constraint, VlmFieldConstraints::ConstraintStrength> fieldConstraintsAndStrength( int fieldIndex ) const;
    //! Adds a layer constraint on top of the provider's.
    void setFieldConstraint( int index, VlmFieldConstraints::Constraint constraint, VlmFieldConstraints::ConstraintStrength strength = VlmFieldConstraints::ConstraintStrengthHard );
    //! Removes a layer constraint; the provider's stay.
    void removeFieldConstraint( int index, VlmFieldConstraints::Constraint constraint );
    QString constraintExpression( int index ) const;
    QString constraintDescription( int index ) const;
    //! Sets the constraint expression of a field; an empty expression clears it.
    void setConstraintExpression( int index, const QString &expression, const QString &description = QString() );
    //! The default value of a field: the layer's default expression evaluated for \a feature, else the provider's.
    QVariant defaultValue( int index, const VlmFeature &feature = VlmFeature(), VlmExpressionContext *context = nullptr ) const;
    VlmDefaultValue defaultValueDefinition( int index ) const;
    //! Sets the default value expression of a field; an empty expression clears it.
    void setDefaultValueDefinition( int index, const VlmDefaultValue &definition );

    VlmEditorWidgetSetup editorWidgetSetup( int index ) const;
    void setEditorWidgetSetup( int index, const VlmEditorWidgetSetup &setup );

    //! The layer's join buffer, owned by the layer.
    VlmVectorLayerJoinBuffer *joinBuffer() { return mJoinBuffer; }
    const VlmVectorLayerJoinBuffer *joinBuffer() const { return mJoinBuffer; }
    //! Joins another layer; false when the join is refused.
    bool addJoin( const VlmVectorLayerJoinInfo &joinInfo );
    bool removeJoin( const QString &joinLayerId );
    //! Copies of the layer's joins.
    QList<VlmVectorLayerJoinInfo> vectorJoins() const;

    //! The auxiliary layer, owned by this layer, or null.
    VlmAuxiliaryLayer *auxiliaryLayer();
    const VlmAuxiliaryLayer *auxiliaryLayer() const;
    //! Takes \a layer as the auxiliary layer: it is put into editing mode and joined; null removes it.
    void setAuxiliaryLayer( VlmAuxiliaryLayer *layer = nullptr );
    //! Loads the auxiliary layer from \a storage; an empty \a key means the key read with the layer's XML.
    bool loadAuxiliaryLayer( const VlmAuxiliaryStorage &storage, const QString &key = QString() );
    //! Whether the field comes from the auxiliary layer; \a srcIndex receives its index there.
    bool isAuxiliaryField( int index, int &srcIndex ) const;

    QSet<QString> excludeAttributesWms() const { return mExcludeAttributesWMS; }
    void setExcludeAttributesWms( const QSet<QString> &att ) { mExcludeAttributesWMS = att; }
    QSet<QString> excludeAttributesWfs() const { return mExcludeAttributesWFS; }
    void setExcludeAttributesWfs( const QSet<QString> &att ) { mExcludeAttributesWFS = att; }

    //! The number of the layer's own (provider or edited) fields, before the joined and expression fields.
    int ownFieldCount() const;
    //! The layer's own fields, before joined and expression fields.
    VlmFields ownFields() const;
    //! The expressions of the expression fields, in their order after the joined fields.
    QList<QPair<QString, VlmField>> expressionFields() const { return mExpressionFields; }

  signals:
    // in the order of the layer's signal table; the editing, join, form and style ones are
    // emitted by the code that brings those features
    void symbolFeatureCountMapChanged();
    void readOnlyChanged();
    void editFormConfigChanged();
    void raiseError( const QString &msg );
    void displayExpressionChanged();
    void mapTipTemplateChanged();
    void writeCustomSymbology( QDomElement &element, QDomDocument &doc, QString &errorMessage ) const;
    void readCustomSymbology( const QDomElement &element, QString &errorMessage );
    void editCommandDestroyed();
    void editCommandEnded();
    void editCommandStarted( const QString &text );
    void opacityChanged( double opacity );
    void featureBlendModeChanged( QPainter::CompositionMode blendMode );
    void labelingFontNotFound( VlmVectorLayer *layer, const QString &fontfamily );
    void committedGeometriesChanges( const QString &layerId, const VlmGeometryMap &changedGeometries );
    void committedAttributeValuesChanges( const QString &layerId, const VlmChangedAttributesMap &changedAttributesValues );
    void committedFeaturesRemoved( const QString &layerId, const VlmFeatureIds &deletedFeatureIds );
    void committedFeaturesAdded( const QString &layerId, const QList<VlmFeature> &addedFeatures );
    void committedAttributesAdded( const QString &layerId, const QList<VlmField> &addedAttributes );
    void committedAttributesDeleted( const QString &layerId, const VlmAttributeList &deletedAttributes );
    void geometryChanged( VlmFeatureId fid, const VlmGeometry &geometry );
    void attributeValueChanged( VlmFeatureId fid, int idx, const QVariant &value );
    void subsetStringChanged();
    void updatedFields();
    void featuresDeleted( const VlmFeatureIds &fids );
    void featureDeleted( VlmFeatureId fid );
    void featureAdded( VlmFeatureId fid );
    void beforeRemovingExpressionField( int idx );
    void attributeDeleted( int idx );
    void beforeAddingExpressionField( const QString &fieldName );
    void attributeAdded( int idx );
    void afterRollBack();
    void beforeRollBack();
    void beforeCommitChanges();
    void editingStopped();
    void editingStarted();
    void beforeEditingStarted();
    void beforeModifiedCheck();
    void allowCommitChanged();
    void layerModified();
    void selectionChanged( const VlmFeatureIds &selected, const VlmFeatureIds &deselected, bool clearAndSelect );
    void dataSourceChanged();

  protected:
    //! Reads the provider key and opens the data source again (the features of a memory layer are not stored).
    bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context ) override;
    //! Writes type="vector", the provider key and the geometry type.
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    void createProvider( const QString &source, const VlmDataProvider::ProviderOptions &options );
    void setSelection( const VlmFeatureIds &ids, bool clearAndSelect );

    QString mProviderKey;
    VlmVectorDataProvider *mDataProvider = nullptr;
    VlmFeatureIds mSelectedFeatureIds;
    bool mReadExtentFromXml = false;
    VlmVectorSimplifyMethod mSimplifyMethod;
    //! The provider's index of the layer's field \a index when its summaries are the provider's, else -1.
    int providerFieldForSummary( int index ) const;
    //! The smallest (\a sign -1) or largest (1) value of a field among the features the layer hands out.
    QVariant extremeValueOfFeatures( int index, int sign ) const;
    mutable VlmRectangle mLayerExtent;
    mutable bool mExtentDirty = true;
    VlmVectorLayerEditBuffer *mEditBuffer = nullptr;
    bool mEditing = false;
    VlmFeatureRenderer *mRenderer = nullptr;
    // the feature counts per legend key, filled by the counter's task
    QHash<QString, long long> mSymbolFeatureCountMap;
    bool mSymbolFeatureCounted = false;
    QPointer<VlmVectorLayerFeatureCounter> mFeatureCounter;
    //! Gives a spatial layer without a renderer the provider's renderer or the default one.
    void setDefaultRenderer();
    QStringList mCommitErrors;
    // styles and rendering settings
    void writeVectorStyle( QDomElement &element, QDomDocument &doc, VlmMapLayer::StyleCategories categories ) const;
    void readVectorStyle( const QDomElement &element, VlmMapLayer::StyleCategories categories );
    double mLayerOpacity = 1.0;
    QPainter::CompositionMode mFeatureBlendMode = QPainter::CompositionMode_SourceOver;
    QString mMapTipTemplate;
    QString mDisplayExpression;
    bool mReadOnly = false;
    bool mEditCommandActive = false;

    // A rollBack() asked for by a slot of a signal that an edit command emits (featureAdded,
    // attributeValueChanged ...) waits until the command returned: the command and the undo
    // stack go on using the buffer and the command after the signal.
    //! Edit commands of the layer running now (in their redo() or undo()).
    int mRunningEditCommands = 0;
    //! Undo macros that the layer opened itself around one edit made of several commands.
    int mInternalMacros = 0;
    bool mRollBackPending = false;
    bool mRollBackDeletesBuffer = false;
    //! A rollback or a commit is running (a slot of its signals asks for another).
    bool mRollingBack = false;
    bool mCommitting = false;
    //! The commit is writing the buffer and emitting the committed... signals: edits are refused.
    bool mWritingCommit = false;
    //! A commit made inside a running edit command: the undo stack is cleared once it returned.
    bool mStackClearPending = false;
    /**
     * Whether an edit asked for now is refused because the layer cannot take it: the commit is
     * being written, or a rollback waits for the running edit command. The reason is logged.
     */
    bool refusesEdit() const;
    /**
     * Does the rollback that waits, or clears the undo stack of a commit made inside an edit
     * command, once no edit command runs and no macro of the layer is open.
     */
    void runPendingRollBack();
    //! The rollback itself; \a deferred: a buffer still in use by its caller is deleted later.
    bool rollBackNow( bool deleteBuffer, bool deferred );
    friend class VlmVectorLayerEditBuffer;
    friend class VlmVectorLayerEditPassthrough;
    friend class VlmVectorLayerEditCommandScope;
    friend class VlmVectorLayerUndoCommand;
    //! The edits of addFeatures() and deleteFeatures(), which reach the joined layers too.
    bool addOwnAndJoinedFeatures( QList<VlmFeature> &features );
    bool deleteOwnAndJoinedFeatures( const VlmFeatureIds &fids );
    //! Features deleted inside the active edit command, announced when it ends.
    VlmFeatureIds mDeletedFids;
    VlmGeometryOptions *mGeometryOptions = nullptr;

    // field configuration and joins
    //! Applies the layer's configuration (aliases, constraints, defaults, widgets) to \a fields.
    void applyFieldConfiguration( VlmFields &fields ) const;
    void writeFieldConfiguration( QDomElement &layerElement, QDomDocument &document ) const;
    void readFieldConfiguration( const QDomElement &layerElement );
    //! The expression field index of the field \a index, -1 for other fields.
    int expressionFieldIndex( int index ) const;
    VlmVectorLayerJoinBuffer *mJoinBuffer = nullptr;
    QList<QPair<QString, VlmField>> mExpressionFields;
    QMap<QString, QString> mAttributeAliasMap;
    QMap<QString, VlmFieldConstraints::Constraints> mFieldConstraints;
    QMap<QPair<QString, VlmFieldConstraints::Constraint>, VlmFieldConstraints::ConstraintStrength> mFieldConstraintStrength;
    QMap<QString, QPair<QString, QString>> mFieldConstraintExpressions;
    QMap<QString, VlmDefaultValue> mDefaultExpressionMap;
    QMap<QString, VlmEditorWidgetSetup> mFieldWidgetSetups;
    QSet<QString> mExcludeAttributesWMS;
    QSet<QString> mExcludeAttributesWFS;
    VlmAuxiliaryLayer *mAuxiliaryLayer = nullptr;
    QString mAuxiliaryLayerKey;
    // forms, attribute table, conditional styles and actions, made when first asked for
    void readFormsXml( const QDomNode &node, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories );
    void writeFormsXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const;
    mutable std::unique_ptr<VlmEditFormConfig> mEditFormConfig;
    mutable std::unique_ptr<VlmAttributeTableConfig> mAttributeTableConfig;
    mutable std::unique_ptr<VlmConditionalLayerStyles> mConditionalStyles;
    mutable std::unique_ptr<VlmActionManager> mActions;
    // labeling
    VlmAbstractVectorLayerLabeling *mLabeling = nullptr;
    bool mLabelsEnabled = false;
    // diagrams
    VlmDiagramRenderer *mDiagramRenderer = nullptr;
    VlmDiagramLayerSettings *mDiagramLayerSettings = nullptr;
    void writeDiagramsXml( QDomElement &element, QDomDocument &doc, const VlmReadWriteContext &context ) const;
    void readDiagramsXml( const QDomElement &element, const VlmReadWriteContext &context );
};

#endif // VLMVECTORLAYER_H
