#ifndef VLMPALETTEDRASTERRENDERER_H
#define VLMPALETTEDRASTERRENDERER_H

#include "vlmrasterrenderer.h"
#include "vlmcolorrampshader.h"

#include <QHash>
#include <memory>

class VlmColorRamp;

/**
 * Renders one band through a palette: each class maps one pixel value to a colour and a label.
 * Pixels whose value has no class are not drawn.
 */
class VELM_CORE_EXPORT VlmPalettedRasterRenderer : public VlmRasterRenderer
{
  public:
    //! One class of the palette.
    struct Class
    {
      Class( int value, const QColor &color = QColor(), const QString &label = QString() )
        : value( value ), color( color ), label( label ) {}
      int value;
      QColor color;
      QString label;
    };

    typedef QList< VlmPalettedRasterRenderer::Class > ClassData;

    VlmPalettedRasterRenderer( VlmRasterInterface *input, int bandNumber, const ClassData &classes );
    ~VlmPalettedRasterRenderer() override;

    VlmPalettedRasterRenderer *clone() const override;
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const override;
    QList<int> usesBands() const override;

    int nColors() const { return mClassData.size(); }
    ClassData classes() const { return mClassData; }
    //! The label of the class at \a idx (empty outside the classes).
    QString label( int idx ) const;
    void setLabel( int idx, const QString &label );
    int band() const { return mBand; }

    VlmColorRamp *sourceColorRamp() const { return mSourceColorRamp.get(); }
    //! Takes \a ramp over.
    void setSourceColorRamp( VlmColorRamp *ramp );

    static ClassData colorTableToClassData( const QList<VlmColorRampShader::ColorRampItem> &table );
    //! Reads "value,red,green,blue[,alpha[,label]]" lines (commas, spaces or tabs), or
    //! "value red green blue" colour-table lines; "#" comments and "INTERPOLATION:" lines are skipped.
    static ClassData classDataFromString( const QString &string );
    static ClassData classDataFromFile( const QString &path );
    static QString classDataToString( const ClassData &classes );
    //! One class per distinct value of \a bandNumber of \a raster, coloured from \a ramp (or a hue circle).
    static ClassData classDataFromRaster( VlmRasterInterface *raster, int bandNumber, VlmColorRamp *ramp = nullptr,
                                          VlmRasterBlockFeedback *feedback = nullptr );

  private:
    void updateArrays();

    int mBand;
    ClassData mClassData;
    std::unique_ptr<VlmColorRamp> mSourceColorRamp;
    QHash<int, QRgb> mColors;
};

#endif // VLMPALETTEDRASTERRENDERER_H
