#ifndef VLMHTMLANNOTATION_H
#define VLMHTMLANNOTATION_H

#include "vlmannotation.h"

#include <QString>

#include <memory>

class QTextDocument;

/**
 * An annotation that embeds HTML content loaded from a local source file. The content is laid
 * out by Qt's rich-text engine: scripts never run and nothing is fetched from the network.
 * Placeholders of the form [%field%] are replaced with the escaped attribute values of the
 * associated feature.
 */
class VELM_CORE_EXPORT VlmHtmlAnnotation : public VlmAnnotation
{
    Q_OBJECT

  public:
    //! Constructor for VlmHtmlAnnotation.
    VlmHtmlAnnotation( QObject *parent = nullptr );
    ~VlmHtmlAnnotation() override;

    VlmHtmlAnnotation *clone() const override;

    QSizeF minimumFrameSize() const override;

    //! Sets the path of the source HTML file and loads it.
    void setSourceFile( const QString &htmlFile );
    //! The path of the source HTML file.
    QString sourceFile() const { return mHtmlFile; }

    void writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    void readXml( const QDomElement &itemElem, const VlmReadWriteContext &context ) override;

    void setAssociatedFeature( const VlmFeature &feature ) override;

    //! A new HTML annotation without parent.
    static VlmHtmlAnnotation *create() { return new VlmHtmlAnnotation(); }

  protected:
    void renderAnnotation( VlmRenderContext &context, QSizeF size ) const override;

  private:
    void updateDocument();

    std::unique_ptr<QTextDocument> mDocument;
    QString mHtmlSource;
    QString mHtmlFile;
};

#endif // VLMHTMLANNOTATION_H
