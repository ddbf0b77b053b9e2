#ifndef VLMRASTERRENDERER_H
#define VLMRASTERRENDERER_H

#include "velm_core.h"
#include "vlmrasterinterface.h"
#include "vlmrasterminmaxorigin.h"
#include "vlmrastertransparency.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <thread>
#include <vector>

/**
 * The stage of the raster pipeline that turns the values of its input's bands into colours:
 * its blocks are images (ARGB32_Premultiplied). It carries what every renderer shares: a type
 * name, an opacity, an optional raster transparency, an alpha band and a min/max origin.
 */
class VELM_CORE_EXPORT VlmRasterRenderer : public VlmRasterInterface
{
    Q_DECLARE_TR_FUNCTIONS( VlmRasterRenderer )

  public:
    //! The colour of pixels that are not drawn.
    static const QRgb NODATA_COLOR;

    VlmRasterRenderer( VlmRasterInterface *input = nullptr, const QString &type = QString() );
    ~VlmRasterRenderer() override;

    VlmRasterRenderer *clone() const override = 0;

    //! One image band while the renderer is on, else the input's bands.
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;
    //! Accepts inputs whose bands hold numbers (or no input).
    bool setInput( VlmRasterInterface *input ) override;

    virtual QString type() const { return mType; }
    //! Adds the renderer's legend entries to \a symbolItems.
    virtual void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const { Q_UNUSED( symbolItems ) }
    //! The band numbers the renderer reads.
    virtual QList<int> usesBands() const { return QList<int>(); }

    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    int alphaBand() const { return mAlphaBand; }
    void setAlphaBand( int band ) { mAlphaBand = band; }
    const VlmRasterTransparency *rasterTransparency() const { return mRasterTransparency; }
    //! Takes \a t over (null removes the transparency).
    void setRasterTransparency( VlmRasterTransparency *t );
    bool usesTransparency() const;
    const VlmRasterMinMaxOrigin &minMaxOrigin() const { return mMinMaxOrigin; }
    void setMinMaxOrigin( const VlmRasterMinMaxOrigin &origin ) { mMinMaxOrigin = origin; }

    //! Copies opacity, alpha band, transparency and (optionally) the min/max origin of \a other.
    void copyCommonProperties( const VlmRasterRenderer *other, bool copyMinMaxOrigin = true );

    //! Reads the members shared by every renderer from a "rasterrenderer" element.
    void readXml( const QDomElement &rendererElem ) override;

    // Protected in the library's design; public so that the bindings can call it on any object.
    //! Writes the members shared by every renderer into \a rasterRendererElem.
    void _writeXml( QDomDocument &doc, QDomElement &rasterRendererElem ) const;

  protected:
    //! A new block for \a width x \a height colour pixels, empty (and with an error) when the input
    //! lacks \a band; \a ok tells whether rendering can go on.
    VlmRasterBlock *startBlock( int band, int width, int height, bool &ok ) const;
    //! The alpha (0 to 255) of a pixel of \a value, from the opacity and the transparency.
    int pixelAlpha( double value ) const
    {
      const int alpha = static_cast< int >( mOpacity * 255.0 + 0.5 );
      return mRasterTransparency ? mRasterTransparency->alphaValue( value, alpha ) : alpha;
    }
    //! A premultiplied colour from unpremultiplied components and an alpha.
    static QRgb premultiplied( int r, int g, int b, int a )
    {
      if ( a >= 255 )
        return qRgba( r, g, b, 255 );
      if ( a <= 0 )
        return qRgba( 0, 0, 0, 0 );
      return qRgba( r * a / 255, g * a / 255, b * a / 255, a );
    }
    //! The values of \a block as doubles, and whether each pixel is no data, read in one pass.
    static void readValues( const VlmRasterBlock &block, std::vector<double> &values, std::vector<char> &noData );

    //! Calls \a f( begin, end ) over consecutive ranges covering 0 to \a count, on several threads
    //! for large blocks (each pixel is computed independently of the others).
    template <typename F>
    static void forRanges( quint64 count, F f )
    {
      const unsigned cores = std::max( 1u, std::min( 8u, std::thread::hardware_concurrency() ) );
      const quint64 minimum = 1 << 16;
      const unsigned parts = count < 2 * minimum ? 1u : static_cast< unsigned >( std::min<quint64>( cores, count / minimum ) );
      if ( parts <= 1 )
      {
        f( 0, count );
        return;
      }
      std::vector<std::thread> threads;
      const quint64 step = ( count + parts - 1 ) / parts;
      for ( unsigned p = 1; p < parts; ++p )
        threads.emplace_back( f, std::min( count, p * step ), std::min( count, ( p + 1 ) * step ) );
      f( 0, std::min( count, step ) );
      for ( std::thread &t : threads )
        t.join();
    }

    //! Writes a "rasterrenderer" element of this renderer under \a parentElem and returns it.
    QDomElement startXml( QDomDocument &doc, QDomElement &parentElem ) const;

    QString mType;
    double mOpacity = 1.0;
    VlmRasterTransparency *mRasterTransparency = nullptr;
    int mAlphaBand = -1;
    VlmRasterMinMaxOrigin mMinMaxOrigin;

  private:
    VlmRasterRenderer( const VlmRasterRenderer & ) = delete;
    VlmRasterRenderer &operator=( const VlmRasterRenderer & ) = delete;
};

#endif // VLMRASTERRENDERER_H
