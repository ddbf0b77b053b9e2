#ifndef VLMTEXTFORMAT_H
#define VLMTEXTFORMAT_H

#include "velm_core.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QFont>

/**
 * The settings of how text is drawn: the font, its size with the unit of that size, and the
 * colour of the text.
 */
class VELM_CORE_EXPORT VlmTextFormat
{
  public:
    VlmTextFormat() = default;
    VlmTextFormat( const VlmTextFormat &other ) = default;
    VlmTextFormat &operator=( const VlmTextFormat &other ) = default;
    ~VlmTextFormat() = default;

    //! The font (its own size is not used: size() and sizeUnit() give the drawn size).
    QFont font() const { return mFont; }
    void setFont( const QFont &font ) { mFont = font; }

    //! The size of the text, in sizeUnit().
    double size() const { return mSize; }
    void setSize( double size ) { mSize = size; }

    VlmUnitTypes::RenderUnit sizeUnit() const { return mSizeUnit; }
    void setSizeUnit( VlmUnitTypes::RenderUnit unit ) { mSizeUnit = unit; }

    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }

  private:
    QFont mFont;
    double mSize = 10.0;
    VlmUnitTypes::RenderUnit mSizeUnit = VlmUnitTypes::RenderPoints;
    QColor mColor = QColor( 0, 0, 0 );
};

#endif // VLMTEXTFORMAT_H
