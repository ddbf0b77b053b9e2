#ifndef VLMCOLORRAMPSHADER_H
#define VLMCOLORRAMPSHADER_H

#include "velm_core.h"
#include "vlmrastershaderfunction.h"
#include "vlmrectangle.h"

#include <QColor>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QVector>
#include <memory>

class VlmColorRamp;
class VlmRasterInterface;

/**
 * Colours a value from an ordered list of items (value, colour, label): interpolated between
 * items, by the class the value falls in (discrete), or for exact values only.
 */
class VELM_CORE_EXPORT VlmColorRampShader : public VlmRasterShaderFunction
{
    Q_DECLARE_TR_FUNCTIONS( VlmColorRampShader )

  public:
    enum Type
    {
      Interpolated = 0,
      Discrete = 1,
      Exact = 2
    };

    enum ClassificationMode
    {
      Continuous = 1,
      EqualInterval = 2,
      Quantile = 3
    };

    //! One item of the ramp.
    struct ColorRampItem
    {
      ColorRampItem() = default;
      ColorRampItem( double val, const QColor &col, const QString &lbl = QString() )
        : label( lbl ), value( val ), color( col ) {}
      bool operator<( const ColorRampItem &other ) const { return value < other.value; }

      QString label;
      double value = 0;
      QColor color;
    };

    //! A shader over \a minimumValue to \a maximumValue; \a colorRamp (taken over) serves classification.
    VlmColorRampShader( double minimumValue = 0.0, double maximumValue = 255.0, VlmColorRamp *colorRamp = nullptr,
                        Type type = Interpolated, ClassificationMode classificationMode = Continuous );
    VlmColorRampShader( const VlmColorRampShader &other );
    VlmColorRampShader &operator=( const VlmColorRampShader &other );
    ~VlmColorRampShader() override;

    QList<ColorRampItem> colorRampItemList() const { return mColorRampItemList.toList(); }
    //! Replaces the items (kept sorted by value).
    void setColorRampItemList( const QList<ColorRampItem> &list );
    Type colorRampType() const { return mColorRampType; }
    void setColorRampType( Type colorRampType );
    //! Sets the type from "INTERPOLATED", "DISCRETE" or "EXACT".
    void setColorRampType( const QString &type );
    QString colorRampTypeAsQString() const;
    ClassificationMode classificationMode() const { return mClassificationMode; }
    void setClassificationMode( ClassificationMode classificationMode ) { mClassificationMode = classificationMode; }
    bool clip() const { return mClip; }
    void setClip( bool clip ) { mClip = clip; }
    bool isEmpty() const { return mColorRampItemList.isEmpty(); }

    //! The source ramp, or null; the shader keeps it.
    VlmColorRamp *sourceColorRamp() const { return mSourceColorRamp.get(); }
    //! Takes \a colorramp over.
    void setSourceColorRamp( VlmColorRamp *colorramp );

    //! Makes \a classes items from the source ramp (0: one per ramp stop), by the classification
    //! mode; the quantile mode reads the statistics of \a band of \a input over \a extent.
    void classifyColorRamp( int classes = 0, int band = -1, const VlmRectangle &extent = VlmRectangle(), VlmRasterInterface *input = nullptr );
    //! As classifyColorRamp(), with as many classes as the shader has items (or the ramp has stops).
    void classifyColorRampV2( int band = -1, const VlmRectangle &extent = VlmRectangle(), VlmRasterInterface *input = nullptr );

    bool shade( double value, int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const override;
    bool shade( double redValue, double greenValue, double blueValue, double alphaValue,
                int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const override;
    void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const override;

    //! A new "colorrampshader" element with the configuration.
    QDomElement writeXml( QDomDocument &doc ) const;
    void readXml( const QDomElement &elem );

    //! A ramp element of \a ramp (type and properties).
    static QDomElement rampToXml( const VlmColorRamp *ramp, QDomDocument &doc );
    //! A new ramp from an element written by rampToXml(), or null.
    static VlmColorRamp *rampFromXml( const QDomElement &elem );

  private:
    std::unique_ptr<VlmColorRamp> mSourceColorRamp;
    QVector<ColorRampItem> mColorRampItemList;
    Type mColorRampType = Interpolated;
    ClassificationMode mClassificationMode = Continuous;
    //! The items' values and colour components, kept beside the items for shade().
    QVector<double> mValues;
    QVector<int> mComponents; // red, green, blue, alpha of each item
    bool mClip = false;

    void updateCache();
};

#endif // VLMCOLORRAMPSHADER_H
