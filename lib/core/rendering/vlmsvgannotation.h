#ifndef VLMSVGANNOTATION_H
#define VLMSVGANNOTATION_H

#include "vlmannotation.h"

#include <QString>
#include <QSvgRenderer>

/**
 * An annotation that renders the contents of an SVG file.
 */
class VELM_CORE_EXPORT VlmSvgAnnotation : public VlmAnnotation
{
    Q_OBJECT

  public:
    //! Constructor for VlmSvgAnnotation.
    VlmSvgAnnotation( QObject *parent = nullptr );
    ~VlmSvgAnnotation() override = default;

    VlmSvgAnnotation *clone() const override;

    void writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    void readXml( const QDomElement &itemElem, const VlmReadWriteContext &context ) override;

    //! Sets the path of the source SVG file.
    void setFilePath( const QString &file );
    //! The path of the source SVG file.
    QString filePath() const { return mFilePath; }

    //! A new SVG annotation without parent.
    static VlmSvgAnnotation *create() { return new VlmSvgAnnotation(); }

  protected:
    void renderAnnotation( VlmRenderContext &context, QSizeF size ) const override;

  private:
    QSvgRenderer mSvgRenderer;
    QString mFilePath;
};

#endif // VLMSVGANNOTATION_H
