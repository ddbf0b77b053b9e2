#ifndef VLMDIAGRAM_H
#define VLMDIAGRAM_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmdiagramsettings.h"
#include "vlmexpressioncontext.h"

#include <QFont>
#include <QMap>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QString>

class VlmAttributes;
class VlmExpression;
class VlmExpressionContext;
class VlmFeature;
class VlmRenderContext;

//! An expression context for evaluating against \a feature: the render context's scopes and a feature scope.
VELM_CORE_EXPORT VlmExpressionContext vlmDiagramFeatureContext( const VlmRenderContext &c, const VlmFeature &feature );

/**
 * Base class of all diagram types. A diagram draws itself for a feature at a position (the
 * lower left corner of the diagram, in pixels), tells its size in the settings' size unit and
 * keeps a cache of prepared expressions (the category attributes are expressions).
 */
class VELM_CORE_EXPORT VlmDiagram : public VlmDeletionNotice
{
  public:
    //! Constructor: an empty expression cache.
    VlmDiagram() {}
    //! A copy starts with an empty expression cache of its own.
    VlmDiagram( const VlmDiagram &other );
    virtual ~VlmDiagram() { clearCache(); }

    //! Returns an equivalent new instance.
    virtual VlmDiagram *clone() const = 0;

    //! Deletes the prepared expressions.
    void clearCache();

    //! The prepared expression for \a expression, kept (and owned) by the cache.
    VlmExpression *getExpression( const QString &expression, const VlmExpressionContext &context );

    //! Draws the diagram of \a feature with its lower left corner at \a position (pixels).
    virtual void renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position ) = 0;

    //! A descriptive name of the diagram type.
    virtual QString diagramName() const = 0;

    //! The size the diagram will take for the attribute values, in the settings' size unit.
    virtual QSizeF diagramSize( const VlmAttributes &attributes, const VlmRenderContext &c, const VlmDiagramSettings &s ) = 0;

    //! The interpolated size the diagram will take for \a feature.
    virtual QSizeF diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) = 0;

    //! The size of the legend item for \a value.
    virtual double legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const = 0;

    // Helpers for the kinds; public so that the bindings reach them on any diagram.

    //! Sets the pen's width from the settings, converted for the context.
    void setPenWidth( QPen &pen, const VlmDiagramSettings &s, const VlmRenderContext &c );
    //! The size converted from the settings' size unit into painter units.
    QSizeF sizePainterUnits( QSizeF size, const VlmDiagramSettings &s, const VlmRenderContext &c );
    //! A length converted from the settings' size unit into painter units.
    double sizePainterUnits( double l, const VlmDiagramSettings &s, const VlmRenderContext &c );
    //! The font of the settings scaled for the context.
    QFont scaledFont( const VlmDiagramSettings &s, const VlmRenderContext &c );
    //! The size for a value under the interpolation settings.
    QSizeF sizeForValue( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const;

    //! The value of every category attribute for \a feature (0 for a failing expression).
    QList<double> categoryValues( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s );
    //! The classification value of \a feature under the interpolation settings.
    double classificationValue( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramInterpolationSettings &is );

  private:
    VlmDiagram &operator=( const VlmDiagram & ) = delete;
    QMap<QString, VlmExpression *> mExpressions;
};

//! A pie chart: one slice a category, its angle proportional to the value.
class VELM_CORE_EXPORT VlmPieDiagram : public VlmDiagram
{
  public:
    VlmPieDiagram() = default;
    VlmPieDiagram( const VlmPieDiagram &other ) : VlmDiagram( other ) {}
    VlmPieDiagram &operator=( const VlmPieDiagram & ) { return *this; }
    VlmPieDiagram *clone() const override { return new VlmPieDiagram( *this ); }
    void renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position ) override;
    QString diagramName() const override { return QStringLiteral( "Pie" ); }
    QSizeF diagramSize( const VlmAttributes &attributes, const VlmRenderContext &c, const VlmDiagramSettings &s ) override;
    QSizeF diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) override;
    double legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const override;
};

//! A shape (circle, rectangle or triangle) holding the category values as text.
class VELM_CORE_EXPORT VlmTextDiagram : public VlmDiagram
{
  public:
    enum Shape
    {
      Circle = 0,
      Rectangle,
      Triangle
    };
    enum Orientation
    {
      Horizontal = 0,
      Vertical
    };

    VlmTextDiagram() = default;
    VlmTextDiagram( const VlmTextDiagram &other ) : VlmDiagram( other ), mOrientation( other.mOrientation ), mShape( other.mShape ) {}
    VlmTextDiagram &operator=( const VlmTextDiagram &other ) { mOrientation = other.mOrientation; mShape = other.mShape; return *this; }
    VlmTextDiagram *clone() const override { return new VlmTextDiagram( *this ); }
    void renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position ) override;
    QString diagramName() const override { return QStringLiteral( "Text" ); }
    QSizeF diagramSize( const VlmAttributes &attributes, const VlmRenderContext &c, const VlmDiagramSettings &s ) override;
    QSizeF diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) override;
    double legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const override;

    Shape shape() const { return mShape; }
    void setShape( Shape shape ) { mShape = shape; }
    Orientation orientation() const { return mOrientation; }
    void setOrientation( Orientation orientation ) { mOrientation = orientation; }

  private:
    Orientation mOrientation = Vertical;
    Shape mShape = Circle;
};

/**
 * A histogram: one bar a category, side by side, of the settings' bar width. With a fixed size
 * the tallest bar takes the settings' height; interpolated, the height of the largest value.
 */
class VELM_CORE_EXPORT VlmHistogramDiagram : public VlmDiagram
{
  public:
    VlmHistogramDiagram() = default;
    VlmHistogramDiagram( const VlmHistogramDiagram &other ) : VlmDiagram( other ) {}
    VlmHistogramDiagram &operator=( const VlmHistogramDiagram & ) { return *this; }
    VlmHistogramDiagram *clone() const override { return new VlmHistogramDiagram( *this ); }
    void renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position ) override;
    QString diagramName() const override { return QStringLiteral( "Histogram" ); }
    QSizeF diagramSize( const VlmAttributes &attributes, const VlmRenderContext &c, const VlmDiagramSettings &s ) override;
    QSizeF diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) override;
    double legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const override;
};

#endif
