#ifndef VLMDIAGRAMRENDERER_H
#define VLMDIAGRAMRENDERER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmdiagramsettings.h"
#include "vlmexpressioncontext.h"
#include "vlmpropertycollection.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>

#include <memory>

class QPainter;
class VlmDataDefinedSizeLegend;
class VlmDiagram;
class VlmFeature;
class VlmLayerTreeLayer;
class VlmLayerTreeModelLegendNode;
class VlmReadWriteContext;
class VlmRenderContext;

/**
 * Evaluates and returns the diagram settings for a specific feature, and has its diagram
 * (which it owns) draw them.
 */
class VELM_CORE_EXPORT VlmDiagramRenderer : public VlmDeletionNotice
{
  public:
    //! Constructor: no diagram, attribute legend shown.
    VlmDiagramRenderer() = default;
    //! A copy holds a clone of the diagram.
    VlmDiagramRenderer( const VlmDiagramRenderer &other );
    VlmDiagramRenderer &operator=( const VlmDiagramRenderer &other );
    virtual ~VlmDiagramRenderer();

    //! Returns an equivalent new instance.
    virtual VlmDiagramRenderer *clone() const = 0;
    //! The size of the feature's diagram in map units; an invalid size on error.
    virtual QSizeF sizeMapUnits( const VlmFeature &feature, const VlmRenderContext &c ) const;
    virtual QString rendererName() const = 0;
    //! The attributes (expressions) needed for diagram rendering.
    virtual QList<QString> diagramAttributes() const = 0;
    //! The fields that rendering needs.
    virtual QSet<QString> referencedFields( const VlmExpressionContext &context = VlmExpressionContext() ) const;
    //! Renders the diagram of \a feature with its lower left corner at \a pos (pixels).
    void renderDiagram( const VlmFeature &feature, VlmRenderContext &c, QPointF pos, const VlmPropertyCollection &properties = VlmPropertyCollection() ) const;
    //! Sets the diagram; the renderer takes ownership and deletes the previous one.
    void setDiagram( VlmDiagram *d );
    VlmDiagram *diagram() const { return mDiagram; }
    //! All diagram settings of the renderer.
    virtual QList<VlmDiagramSettings> diagramSettings() const = 0;
    //! Reads the renderer; implementations call _readXml for the general settings.
    virtual void readXml( const QDomElement &elem, const VlmReadWriteContext &context ) = 0;
    //! Writes the renderer as a child of \a layerElem; implementations call _writeXml.
    virtual void writeXml( QDomElement &layerElem, QDomDocument &doc, const VlmReadWriteContext &context ) const = 0;
    //! New legend nodes of the diagram; the caller deletes them.
    virtual QList<VlmLayerTreeModelLegendNode *> legendItems( VlmLayerTreeLayer *nodeLayer ) const;
    bool attributeLegend() const { return mShowAttributeLegend; }
    void setAttributeLegend( bool enabled ) { mShowAttributeLegend = enabled; }

    //! A new renderer read from a renderer element (by its tag name), or null.
    static VlmDiagramRenderer *create( const QDomElement &elem, const VlmReadWriteContext &context );

    // Helpers for the implementations; public so that the bindings reach them on any renderer.

    //! Fills \a s for the feature; false when the feature's diagram is not drawn.
    virtual bool diagramSettings( const VlmFeature &feature, const VlmRenderContext &c, VlmDiagramSettings &s ) const = 0;
    //! The size of the feature's diagram in the settings' size unit; invalid on error.
    virtual QSizeF diagramSize( const VlmFeature &features, const VlmRenderContext &c ) const = 0;
    //! Converts \a size in place from millimetres to map units.
    void convertSizeToMapUnits( QSizeF &size, const VlmRenderContext &context ) const;
    //! The dpi of the painter's device, or -1.
    static int dpiPaintDevice( const QPainter *painter );
    //! Reads the general state (diagram type, attribute legend).
    void _readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    //! Writes the general state.
    void _writeXml( QDomElement &rendererElem, QDomDocument &doc, const VlmReadWriteContext &context ) const;

  protected:
    VlmDiagram *mDiagram = nullptr;
    bool mShowAttributeLegend = true;
};

//! Renders the diagrams of all features with the same settings.
class VELM_CORE_EXPORT VlmSingleCategoryDiagramRenderer : public VlmDiagramRenderer
{
  public:
    VlmSingleCategoryDiagramRenderer() = default;
    VlmSingleCategoryDiagramRenderer *clone() const override { return new VlmSingleCategoryDiagramRenderer( *this ); }
    QString rendererName() const override { return QStringLiteral( "SingleCategory" ); }
    QList<QString> diagramAttributes() const override { return mSettings.categoryAttributes; }
    void setDiagramSettings( const VlmDiagramSettings &s ) { mSettings = s; }
    QList<VlmDiagramSettings> diagramSettings() const override;
    void readXml( const QDomElement &elem, const VlmReadWriteContext &context ) override;
    void writeXml( QDomElement &layerElem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    QList<VlmLayerTreeModelLegendNode *> legendItems( VlmLayerTreeLayer *nodeLayer ) const override;
    bool diagramSettings( const VlmFeature &feature, const VlmRenderContext &c, VlmDiagramSettings &s ) const override;
    QSizeF diagramSize( const VlmFeature &, const VlmRenderContext &c ) const override;

  private:
    VlmDiagramSettings mSettings;
};

//! Sizes the diagrams by a value interpolated between a lower and an upper size.
class VELM_CORE_EXPORT VlmLinearlyInterpolatedDiagramRenderer : public VlmDiagramRenderer
{
  public:
    VlmLinearlyInterpolatedDiagramRenderer();
    //! Copy constructor.
    VlmLinearlyInterpolatedDiagramRenderer( const VlmLinearlyInterpolatedDiagramRenderer &other );
    ~VlmLinearlyInterpolatedDiagramRenderer() override;
    VlmLinearlyInterpolatedDiagramRenderer *clone() const override { return new VlmLinearlyInterpolatedDiagramRenderer( *this ); }
    QString rendererName() const override { return QStringLiteral( "LinearlyInterpolated" ); }
    QList<QString> diagramAttributes() const override;
    QSet<QString> referencedFields( const VlmExpressionContext &context = VlmExpressionContext() ) const override;
    void setDiagramSettings( const VlmDiagramSettings &s ) { mSettings = s; }
    QList<VlmDiagramSettings> diagramSettings() const override;
    void readXml( const QDomElement &elem, const VlmReadWriteContext &context ) override;
    void writeXml( QDomElement &layerElem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    QList<VlmLayerTreeModelLegendNode *> legendItems( VlmLayerTreeLayer *nodeLayer ) const override;
    bool diagramSettings( const VlmFeature &feature, const VlmRenderContext &c, VlmDiagramSettings &s ) const override;
    QSizeF diagramSize( const VlmFeature &, const VlmRenderContext &c ) const override;

    double lowerValue() const { return mInterpolationSettings.lowerValue; }
    void setLowerValue( double val ) { mInterpolationSettings.lowerValue = val; }
    double upperValue() const { return mInterpolationSettings.upperValue; }
    void setUpperValue( double val ) { mInterpolationSettings.upperValue = val; }
    QSizeF lowerSize() const { return mInterpolationSettings.lowerSize; }
    void setLowerSize( QSizeF s ) { mInterpolationSettings.lowerSize = s; }
    QSizeF upperSize() const { return mInterpolationSettings.upperSize; }
    void setUpperSize( QSizeF s ) { mInterpolationSettings.upperSize = s; }
    QString classificationField() const { return mInterpolationSettings.classificationField; }
    void setClassificationField( const QString &field ) { mInterpolationSettings.classificationField = field; }
    QString classificationAttributeExpression() const { return mInterpolationSettings.classificationAttributeExpression; }
    void setClassificationAttributeExpression( const QString &expression ) { mInterpolationSettings.classificationAttributeExpression = expression; }
    bool classificationAttributeIsExpression() const { return mInterpolationSettings.classificationAttributeIsExpression; }
    void setClassificationAttributeIsExpression( bool isExpression ) { mInterpolationSettings.classificationAttributeIsExpression = isExpression; }

    /**
     * Sets the legend of the diagram sizes; the renderer takes \a settings (null disables it).
     * Without classes of its own the legend shows sizes across the interpolation range.
     */
    void setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings );
    //! The legend of the diagram sizes, or null when it is disabled.
    VlmDataDefinedSizeLegend *dataDefinedSizeLegend() const;

  private:
    VlmLinearlyInterpolatedDiagramRenderer &operator=( const VlmLinearlyInterpolatedDiagramRenderer & ) = delete;

    VlmDiagramSettings mSettings;
    VlmDiagramInterpolationSettings mInterpolationSettings;
    std::unique_ptr<VlmDataDefinedSizeLegend> mDataDefinedSizeLegend;
};

#endif
