#ifndef VLMCONDITIONALSTYLE_H
#define VLMCONDITIONALSTYLE_H

#include "velm_core.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <memory>

class VlmSymbol;
class VlmExpressionContext;
class VlmReadWriteContext;
class QDomNode;
class QDomDocument;

class VlmConditionalStyle;
typedef QList<VlmConditionalStyle> VlmConditionalStyles;

/**
 * Conditional styling for a rule: the font, text colour, background colour and icon (made from a
 * symbol) used for a value or a row when the rule matches. In the rule, the variable "value"
 * stands for the value being tested.
 */
class VELM_CORE_EXPORT VlmConditionalStyle
{
  public:
    VlmConditionalStyle();
    VlmConditionalStyle( const VlmConditionalStyle &other );
    explicit VlmConditionalStyle( const QString &rule );
    ~VlmConditionalStyle();
    VlmConditionalStyle &operator=( const VlmConditionalStyle &other );

    //! True when the rule matches \a value; the context's "value" variable is set to \a value.
    bool matches( const QVariant &value, VlmExpressionContext &context ) const;
    //! A preview of the style: its background, text colour and font on a small image.
    QPixmap renderPreview() const;

    void setName( const QString &value ) { mName = value; mValid = true; }
    void setRule( const QString &value ) { mRule = value; mValid = true; }
    void setBackgroundColor( const QColor &value ) { mBackColor = value; mValid = true; }
    void setTextColor( const QColor &value ) { mTextColor = value; mValid = true; }
    void setFont( const QFont &value ) { mFont = value; mValid = true; }
    //! The style keeps a copy of \a value (null removes it) and makes its icon from it.
    void setSymbol( VlmSymbol *value );

    //! The name, or the rule when the style has no name.
    QString displayText() const;
    QString name() const { return mName; }
    QPixmap icon() const { return mIcon; }
    VlmSymbol *symbol() const { return mSymbol.get(); }
    QColor textColor() const { return mTextColor; }
    bool validTextColor() const;
    QColor backgroundColor() const { return mBackColor; }
    bool validBackgroundColor() const;
    QFont font() const { return mFont; }
    QString rule() const { return mRule; }
    bool isValid() const { return mValid; }

    static QList<VlmConditionalStyle> matchingConditionalStyles( const QList<VlmConditionalStyle> &styles, const QVariant &value, VlmExpressionContext &context );
    static VlmConditionalStyle matchingConditionalStyle( const QList<VlmConditionalStyle> &styles, const QVariant &value, VlmExpressionContext &context );
    //! One style that stacks the properties of \a styles: later colours and symbols over earlier ones, the font of the last.
    static VlmConditionalStyle compressStyles( const QList<VlmConditionalStyle> &styles );

    bool writeXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context ) const;
    bool readXml( const QDomNode &node, const VlmReadWriteContext &context );

  private:
    bool mValid = false;
    QString mName;
    QString mRule;
    std::unique_ptr<VlmSymbol> mSymbol;
    QFont mFont;
    QColor mBackColor;
    QColor mTextColor;
    QPixmap mIcon;
};

#endif // VLMCONDITIONALSTYLE_H
