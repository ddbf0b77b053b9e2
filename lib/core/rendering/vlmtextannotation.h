#ifndef VLMTEXTANNOTATION_H
#define VLMTEXTANNOTATION_H

#include "vlmannotation.h"

#include <QTextDocument>

#include <memory>

/**
 * An annotation that displays formatted text from a QTextDocument.
 */
class VELM_CORE_EXPORT VlmTextAnnotation : public VlmAnnotation
{
    Q_OBJECT

  public:
    //! Constructor for VlmTextAnnotation.
    VlmTextAnnotation( QObject *parent = nullptr );
    ~VlmTextAnnotation() override = default;

    VlmTextAnnotation *clone() const override;

    //! The text document rendered within the annotation.
    const QTextDocument *document() const { return mDocument.get(); }
    //! Sets the text document to render; the annotation keeps a copy (null clears the text).
    void setDocument( const QTextDocument *doc );

    void writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    void readXml( const QDomElement &itemElem, const VlmReadWriteContext &context ) override;

    //! A new text annotation without parent.
    static VlmTextAnnotation *create() { return new VlmTextAnnotation(); }

  protected:
    void renderAnnotation( VlmRenderContext &context, QSizeF size ) const override;

  private:
    std::unique_ptr<QTextDocument> mDocument;
};

#endif // VLMTEXTANNOTATION_H
