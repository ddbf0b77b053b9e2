#ifndef VLMLAYOUTITEMLABEL_H
#define VLMLAYOUTITEMLABEL_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

#include <QColor>
#include <QFont>
#include <memory>

class QTextDocument;
class VlmDistanceArea;

/**
 * A layout item subclass for text labels. The text may hold expressions in [% %], which are
 * evaluated with the item's expression context; in HTML mode the text is drawn as HTML.
 */
class VELM_CORE_EXPORT VlmLayoutItemLabel : public VlmLayoutItem
{
    Q_OBJECT

  public:
    enum Mode
    {
      ModeFont,
      ModeHtml,
    };

    explicit VlmLayoutItemLabel( VlmLayout *layout );
    ~VlmLayoutItemLabel() override;

    //! A new label item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemLabel *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    //! Resizes the item so that the text fits, keeping the top left corner in place.
    void adjustSizeToText();
    //! The item size (layout units) that the text needs.
    QSizeF sizeForText() const;

    //! The preset text, as set (expressions unevaluated).
    QString text() const { return mText; }
    void setText( const QString &text );
    //! The text as shown, with expressions evaluated.
    QString currentText() const;

    Mode mode() const { return mMode; }
    void setMode( Mode mode );

    QFont font() const;
    void setFont( const QFont &font );

    Qt::AlignmentFlag vAlign() const { return mVAlignment; }
    Qt::AlignmentFlag hAlign() const { return mHAlignment; }
    void setHAlign( Qt::AlignmentFlag alignment ) { mHAlignment = alignment; }
    void setVAlign( Qt::AlignmentFlag alignment ) { mVAlignment = alignment; }

    //! The margins between the frame and the text, in layout units.
    double marginX() const { return mMarginX; }
    double marginY() const { return mMarginY; }
    void setMargin( double margin );
    void setMarginX( double margin );
    void setMarginY( double margin );

    void setFontColor( const QColor &color ) { mFontColor = color; }
    QColor fontColor() const { return mFontColor; }

    void setFrameEnabled( bool drawFrame ) override;
    void setFrameStrokeWidth( VlmLayoutMeasurement strokeWidth ) override;

    QRectF boundingRect() const override;

  public slots:
    void refresh() override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    //! The font sized in \a unitsPerMm units per millimetre.
    QFont scaledFont( double unitsPerMm ) const;
    void prepareDocument( QTextDocument &document, const QString &text, double unitsPerMm, double textWidth ) const;
    void updateBoundingRect();

    QString mText;
    Mode mMode = ModeFont;
    QFont mFont;
    double mMarginX = 0.0;
    double mMarginY = 0.0;
    QColor mFontColor = QColor( 0, 0, 0 );
    Qt::AlignmentFlag mHAlignment = Qt::AlignLeft;
    Qt::AlignmentFlag mVAlignment = Qt::AlignTop;
    std::unique_ptr<VlmDistanceArea> mDistanceArea;
    QRectF mCurrentRectangle;
};

#endif // VLMLAYOUTITEMLABEL_H
