#ifndef VLMGRADUATEDSYMBOLRENDERER_H
#define VLMGRADUATEDSYMBOLRENDERER_H

#include "vlmdatadefinedsizelegend.h"
#include "vlmfeaturerenderer.h"
#include "vlmrendererrange.h"

#include <memory>

class VlmColorRamp;
class VlmExpression;
class VlmVectorLayer;

/**
 * A renderer that sorts features into classes by a numeric value (a field or an expression)
 * and draws each class with its own symbol, its colour or size graduated along the classes.
 */
class VELM_CORE_EXPORT VlmGraduatedSymbolRenderer : public VlmFeatureRenderer
{
  public:
    //! Classification modes.
    enum Mode
    {
      EqualInterval,
      Quantile,
      Jenks,
      StdDev,
      Pretty,
      Custom
    };

    //! What changes from class to class.
    enum GraduatedMethod
    {
      GraduatedColor = 0,
      GraduatedSize = 1
    };

    VlmGraduatedSymbolRenderer( const QString &attrName = QString(), const VlmRangeList &ranges = VlmRangeList() );
    ~VlmGraduatedSymbolRenderer() override;

    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    bool filterNeedsGeometry() const override;
    QString dump() const override;
    VlmGraduatedSymbolRenderer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const override;
    VlmFeatureRenderer::Capabilities capabilities() override { return SymbolLevels | Filter; }
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    VlmLegendSymbolList legendSymbolItems() const override;
    QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;
    QString legendClassificationAttribute() const override { return classAttribute(); }

    QString classAttribute() const { return mAttrName; }
    void setClassAttribute( const QString &attr ) { mAttrName = attr; }
    const VlmRangeList &ranges() const { return mRanges; }

    bool updateRangeSymbol( int rangeIndex, VlmSymbol *symbol );
    bool updateRangeLabel( int rangeIndex, const QString &label );
    bool updateRangeUpperValue( int rangeIndex, double value );
    bool updateRangeLowerValue( int rangeIndex, double value );
    bool updateRangeRenderState( int rangeIndex, bool render );

    //! Adds a class from the minimum to the maximum value with a copy of symbol (not taken).
    void addClass( VlmSymbol *symbol );
    void addClass( const VlmRendererRange &range );
    void addClass( double lower, double upper );
    //! Splits the class that holds breakValue so that it becomes a break.
    void addBreak( double breakValue, bool updateSymbols = true );
    void deleteClass( int idx );
    void deleteAllClasses();
    void moveClass( int from, int to );
    bool rangesOverlap() const;
    bool rangesHaveGaps() const;
    void sortByValue( Qt::SortOrder order = Qt::AscendingOrder );
    void sortByLabel( Qt::SortOrder order = Qt::AscendingOrder );

    Mode mode() const { return mMode; }
    void setMode( Mode mode ) { mMode = mode; }
    bool useSymmetricMode() const { return mUseSymmetricMode; }
    void setUseSymmetricMode( bool useSymmetricMode ) { mUseSymmetricMode = useSymmetricMode; }
    double symmetryPoint() const { return mSymmetryPoint; }
    void setSymmetryPoint( double symmetryPoint ) { mSymmetryPoint = symmetryPoint; }
    bool astride() const { return mAstride; }
    void setAstride( bool astride ) { mAstride = astride; }

    /**
     * Removes the breaks that are further from symmetryPoint than the classes on its other side
     * reach, so that colours stay balanced around it; with astride the break on symmetryPoint
     * is removed too. The breaks include the maximum but not the minimum.
     */
    static void makeBreaksSymmetric( QList<double> &breaks, double symmetryPoint, bool astride );
    //! An equal-interval classification of [minimum, maximum] into classes classes (the breaks after the minimum).
    static QList<double> calcEqualIntervalBreaks( double minimum, double maximum, int classes, bool useSymmetricMode, double symmetryPoint, bool astride );

    //! The breaks of a classification of values (the upper bounds of the classes; the first class starts at the minimum).
    static QList<double> calculateBreaks( QList<double> values, Mode mode, int nclasses, bool useSymmetricMode = false, double symmetryPoint = 0, bool astride = false, double *firstLower = nullptr );

    //! Recalculates the classes from the values of the layer.
    void updateClasses( VlmVectorLayer *vlayer, Mode mode, int nclasses, bool useSymmetricMode = false, double symmetryPoint = 0.0, bool astride = false );

    VlmRendererRangeLabelFormat labelFormat() const { return mLabelFormat; }
    void setLabelFormat( const VlmRendererRangeLabelFormat &labelFormat, bool updateRanges = false );
    //! Resets the decimal places of the labels to what the smallest class interval needs.
    void calculateLabelPrecision( bool updateRanges = true );

    //! A new renderer for attrName of vlayer with classes classes; the renderer takes symbol and ramp.
    static VlmGraduatedSymbolRenderer *createRenderer( VlmVectorLayer *vlayer, const QString &attrName, int classes, Mode mode, VlmSymbol *symbol,
        VlmColorRamp *ramp, const VlmRendererRangeLabelFormat &legendFormat = VlmRendererRangeLabelFormat(),
        bool useSymmetricMode = false, double symmetryPoint = 0.0, const QStringList &listForCboPrettyBreaks = QStringList(), bool astride = false );

    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );

    VlmSymbol *sourceSymbol() const { return mSourceSymbol.get(); }
    void setSourceSymbol( VlmSymbol *sym );
    VlmColorRamp *sourceColorRamp() const { return mSourceColorRamp.get(); }
    void setSourceColorRamp( VlmColorRamp *ramp );
    //! Replaces the ramp (taken; null keeps the present one) and recolours every class.
    void updateColorRamp( VlmColorRamp *ramp = nullptr );
    //! Replaces every class symbol by a copy of sym keeping colours (or sizes); sym is not taken.
    void updateSymbols( VlmSymbol *sym );
    void setSymbolSizes( double minSize, double maxSize );
    double minSymbolSize() const;
    double maxSymbolSize() const;

    GraduatedMethod graduatedMethod() const { return mGraduatedMethod; }
    void setGraduatedMethod( GraduatedMethod method ) { mGraduatedMethod = method; }

    static VlmGraduatedSymbolRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

    // Used by the renderer; callable on any renderer.
    VlmSymbol *symbolForValue( double value ) const;
    QString legendKeyForValue( double value ) const;

    //! Sets the legend of a data-defined marker size; the renderer takes \a settings (null disables it).
    void setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings );
    //! The legend of a data-defined marker size, or null when it is disabled.
    VlmDataDefinedSizeLegend *dataDefinedSizeLegend() const;

  protected:
    QString mAttrName;
    VlmRangeList mRanges;
    Mode mMode = Custom;
    std::unique_ptr<VlmSymbol> mSourceSymbol;
    std::unique_ptr<VlmColorRamp> mSourceColorRamp;
    VlmRendererRangeLabelFormat mLabelFormat;
    std::unique_ptr<VlmExpression> mExpression;
    GraduatedMethod mGraduatedMethod = GraduatedColor;
    bool mUseSymmetricMode = false;
    double mSymmetryPoint = 0.0;
    QStringList mListForCboPrettyBreaks;
    bool mAstride = false;
    int mAttrNum = -1;
    bool mCounting = false;

    std::unique_ptr<VlmDataDefinedSizeLegend> mDataDefinedSizeLegend;
  private:
    int rangeIndexForValue( double value ) const;
    int rangeIndexForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    QVariant valueForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    void updateRangeSymbols();
};

#endif // VLMGRADUATEDSYMBOLRENDERER_H
