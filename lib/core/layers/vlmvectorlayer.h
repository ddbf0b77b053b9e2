#ifndef VLMVECTORLAYER_H
#define VLMVECTORLAYER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmexpressioncontextscopegenerator.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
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

#include "vlmvectordataprovider.h"
#include "vlmvectorsimplifymethod.h"
class VlmFeedback;
class VlmVectorLayerEditBuffer;
class VlmGeometryOptions;
class VlmCurve;
class VlmFeatureRenderer;
class VlmAbstractVectorLayerLabeling;
class VlmVectorLayerFeatureCounter;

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
     * \a providerLib ("ogr" when it is empty).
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
      getFeatures( VlmFeatureRequest( fid ) ).nextFeature( feature );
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
    //! Ends editing and discards the uncommitted edits; with \a deleteBuffer the buffer is deleted.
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

    //! A new context holding the layer's scope.
    VlmExpressionContext createExpressionContext() const override;
    //! A new scope named "Layer" with the layer's variables (layer_name, layer_crs) and fields; the caller owns it.
    VlmExpressionContextScope *createExpressionContextScope() const override;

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
    bool mReadOnly = false;
    bool mEditCommandActive = false;
    VlmGeometryOptions *mGeometryOptions = nullptr;
    // labeling
    VlmAbstractVectorLayerLabeling *mLabeling = nullptr;
    bool mLabelsEnabled = false;
};

#endif // VLMVECTORLAYER_H
