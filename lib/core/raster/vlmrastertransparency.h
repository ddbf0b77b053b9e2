#ifndef VLMRASTERTRANSPARENCY_H
#define VLMRASTERTRANSPARENCY_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>

/**
 * The pixel values that a renderer draws fully or partly transparent: value ranges of one band
 * and red, green, blue triples, each with a transparency percentage.
 */
class VELM_CORE_EXPORT VlmRasterTransparency : public VlmDeletionNotice
{
  public:
    //! A value range of one band and the transparency of its pixels.
    struct TransparentSingleValuePixel
    {
      double min = 0.0;
      double max = 0.0;
      double percentTransparent = 0.0;
    };

    //! A red, green and blue triple and the transparency of its pixels.
    struct TransparentThreeValuePixel
    {
      double red = 0.0;
      double green = 0.0;
      double blue = 0.0;
      double percentTransparent = 0.0;
    };

    VlmRasterTransparency() = default;

    QList<TransparentSingleValuePixel> transparentSingleValuePixelList() const { return mTransparentSingleValuePixelList; }
    QList<TransparentThreeValuePixel> transparentThreeValuePixelList() const { return mTransparentThreeValuePixelList; }
    void setTransparentSingleValuePixelList( const QList<TransparentSingleValuePixel> &newList ) { mTransparentSingleValuePixelList = newList; }
    void setTransparentThreeValuePixelList( const QList<TransparentThreeValuePixel> &newList ) { mTransparentThreeValuePixelList = newList; }

    //! Makes \a value the one fully transparent single value (the three-value list is emptied).
    void initializeTransparentPixelList( double value );
    //! Makes the triple the one fully transparent colour (the single-value list is emptied).
    void initializeTransparentPixelList( double redValue, double greenValue, double blueValue );

    //! The alpha of a pixel of \a value: \a globalTransparency, reduced by the first matching entry.
    int alphaValue( double value, int globalTransparency = 255 ) const;
    //! The alpha of a red, green, blue pixel.
    int alphaValue( double redValue, double greenValue, double blueValue, int globalTransparency = 255 ) const;

    //! True when neither list holds an entry.
    bool isEmpty() const;

    //! Writes a "rasterTransparency" element under \a parentElem.
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const;
    //! Reads both lists from a "rasterTransparency" element.
    void readXml( const QDomElement &elem );

  private:
    QList<TransparentThreeValuePixel> mTransparentThreeValuePixelList;
    QList<TransparentSingleValuePixel> mTransparentSingleValuePixelList;
};

#endif // VLMRASTERTRANSPARENCY_H
