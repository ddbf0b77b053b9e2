#ifndef VLMDATADEFINEDSIZELEGEND_H
#define VLMDATADEFINEDSIZELEGEND_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmlegendsymbolitem.h"

#include <QColor>
#include <QDomElement>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class VlmMarkerSymbol;
class VlmProperty;
class VlmReadWriteContext;
class VlmRenderContext;
class VlmSizeScaleTransformer;

/**
 * The look of the legend of a marker size that a feature attribute drives: a few sample sizes
 * (size classes) with their labels, shown either as one legend entry per class (separated) or
 * as one drawing of nested markers with leader lines to their labels (collapsed).
 *
 * The classes are the explicit ones when any are set; otherwise they are derived from the size
 * scale transformer (round values across its input range). The font, text colour, text
 * alignment and vertical alignment only matter for the collapsed legend.
 */
class VELM_CORE_EXPORT VlmDataDefinedSizeLegend : public VlmDeletionNotice
{
  public:
    //! How the classes show in the legend.
    enum LegendType
    {
      LegendSeparated, //!< one legend node per class
      LegendCollapsed, //!< all classes drawn in one node
    };

    //! How the markers of the collapsed legend line up.
    enum VerticalAlignment
    {
      AlignCenter, //!< centres on one point
      AlignBottom, //!< bottoms on one line
    };

    //! One sample of the legend: a marker size (in the units of the symbol) and its label.
    struct SizeClass
    {
      SizeClass( double size, const QString &label )
        : size( size )
        , label( label )
      {}

      double size;
      QString label;
    };

    VlmDataDefinedSizeLegend();
    // Virtual: the renderers and legend items delete through this type objects that Python
    // made, which are of the bindings' subclass.
    virtual ~VlmDataDefinedSizeLegend();
    //! A copy holds its own clones of the symbol and the transformer.
    VlmDataDefinedSizeLegend( const VlmDataDefinedSizeLegend &other );
    VlmDataDefinedSizeLegend &operator=( const VlmDataDefinedSizeLegend &other );

    void setLegendType( LegendType type ) { mType = type; }
    LegendType legendType() const { return mType; }

    //! Sets the marker symbol of the legend; the legend takes \a symbol (null removes it).
    void setSymbol( VlmMarkerSymbol *symbol );
    //! The legend's own symbol, or null.
    VlmMarkerSymbol *symbol() const;

    //! Sets the transformer the classes are derived from; the legend takes it (null removes it).
    void setSizeScaleTransformer( VlmSizeScaleTransformer *transformer );
    //! The legend's own transformer, or null.
    VlmSizeScaleTransformer *sizeScaleTransformer() const;

    void setClasses( const QList<SizeClass> &classes ) { mSizeClasses = classes; }
    QList<SizeClass> classes() const { return mSizeClasses; }

    void setTitle( const QString &title ) { mTitleLabel = title; }
    QString title() const { return mTitleLabel; }

    void setVerticalAlignment( VerticalAlignment vAlign ) { mVAlign = vAlign; }
    VerticalAlignment verticalAlignment() const { return mVAlign; }

    void setFont( const QFont &font ) { mFont = font; }
    QFont font() const { return mFont; }

    void setTextColor( const QColor &color ) { mTextColor = color; }
    QColor textColor() const { return mTextColor; }

    void setTextAlignment( Qt::AlignmentFlag flag ) { mTextAlignment = flag; }
    Qt::AlignmentFlag textAlignment() const { return mTextAlignment; }

    /**
     * Takes the look of the legend from a marker symbol and its data-defined size: a copy of
     * the symbol with a fixed size, the size scale transformer of the property (or the one its
     * scaling expression encodes; none otherwise) and, when no title is set, the field or
     * expression as the title. \a symbol is not taken.
     */
    void updateFromSymbolAndProperty( const VlmMarkerSymbol *symbol, const VlmProperty &ddSize );

    /**
     * The classes that the legend shows: the explicit ones, or those derived from the size
     * scale transformer when none are set.
     */
    QList<SizeClass> effectiveClasses() const;

    /**
     * Legend entries for the configuration: for a collapsed legend one entry that carries a
     * copy of these settings; for a separated legend an entry for the title (when set) and one
     * entry per class, with the symbol at the class size.
     */
    VlmLegendSymbolList legendSymbolList() const;

    /**
     * Draws the collapsed legend with the painter of \a context, from the painter's origin, or
     * only measures it when the context has no painter. \a outputSize receives the size and
     * \a labelXOffset the offset of the labels from the left, both in painter units. Does
     * nothing when the legend is not collapsed.
     */
    void drawCollapsedLegend( VlmRenderContext &context, QSize *outputSize = nullptr, int *labelXOffset = nullptr ) const;

    /**
     * An image of the collapsed legend at the resolution of \a context, on \a backgroundColor,
     * with \a paddingMM millimetres around; an invalid image when the legend is not collapsed.
     */
    QImage collapsedLegendImage( VlmRenderContext &context, const QColor &backgroundColor = Qt::transparent, double paddingMM = 1 ) const;

    //! A new configuration read from \a elem, or null when it holds none.
    static VlmDataDefinedSizeLegend *readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    //! Writes the configuration into \a elem (attributes and child elements).
    void writeXml( QDomElement &elem, const VlmReadWriteContext &context ) const;

  private:
    //! The symbol that draws the classes: the legend's own, or a default circle.
    std::unique_ptr<VlmMarkerSymbol> drawingSymbol() const;

    LegendType mType = LegendSeparated;
    QString mTitleLabel;
    QList<SizeClass> mSizeClasses;
    std::unique_ptr<VlmMarkerSymbol> mSymbol;
    std::unique_ptr<VlmSizeScaleTransformer> mSizeScaleTransformer;
    VerticalAlignment mVAlign = AlignBottom;
    QFont mFont;
    QColor mTextColor = Qt::black;
    Qt::AlignmentFlag mTextAlignment = Qt::AlignLeft;
};

class VlmSymbol;

/**
 * The legend entries that a renderer adds for its data-defined size legend \a settings: those
 * of a copy of the settings updated from \a symbol and its data-defined size, when \a symbol
 * is a marker symbol with an active data-defined size that each of \a classSymbols shares;
 * otherwise none (also for null settings).
 */
VELM_CORE_EXPORT VlmLegendSymbolList vlmDataDefinedSizeLegendItems( const VlmDataDefinedSizeLegend *settings, const VlmSymbol *symbol,
    const QList<const VlmSymbol *> &classSymbols = QList<const VlmSymbol *>() );

//! Writes \a settings as the size legend child element of a renderer element; nothing for null.
VELM_CORE_EXPORT void vlmSaveDataDefinedSizeLegend( const VlmDataDefinedSizeLegend *settings, QDomElement &rendererElem, const VlmReadWriteContext &context );

//! The size legend read from the child element of a renderer element, or null.
VELM_CORE_EXPORT VlmDataDefinedSizeLegend *vlmLoadDataDefinedSizeLegend( const QDomElement &rendererElem, const VlmReadWriteContext &context );

#endif // VLMDATADEFINEDSIZELEGEND_H
