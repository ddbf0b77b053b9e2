#ifndef VLMLAYOUTSVGDEVICE_H
#define VLMLAYOUTSVGDEVICE_H

#include <QByteArray>
#include <QPaintDevice>
#include <QString>

#include <memory>

class QDomDocument;
class QDomElement;
class QSvgGenerator;
class VlmLayoutSvgEngine;

/**
 * A paint device that writes an SVG document through Qt's SVG generator and keeps the clip of
 * the painter: the generator alone ignores every clip, so that a map drawn clipped to its frame
 * would spill its features over the whole page, and a pattern clipped to its polygon over the
 * whole map. Every SVG the library writes goes through it: layout pages, maps written by the
 * renderer task, symbol previews.
 *
 * Everything drawn goes on to the generator unchanged; each time the clip in force changes, a
 * mark is written in the generator's stream, and document() turns the stretches between the
 * marks into groups clipped by clip paths (in the page's coordinates; a clip made of several
 * paths is a group a path, nested). Configure the generator
 * (size, view box, resolution, title) before a painter begins on the device; the document is
 * complete once the painter has ended. The document is also written so that XML readers read
 * it: characters XML forbids are left out of texts, and markup in font families is escaped.
 * Internal to the library, not bound.
 */
class VlmLayoutSvgDevice : public QPaintDevice
{
  public:
    VlmLayoutSvgDevice();
    ~VlmLayoutSvgDevice() override;
    VlmLayoutSvgDevice( const VlmLayoutSvgDevice & ) = delete;
    VlmLayoutSvgDevice &operator=( const VlmLayoutSvgDevice & ) = delete;

    //! The generator that writes the document; set it up before painting, not its output device.
    QSvgGenerator &generator();

    /**
     * Prefix of every identifier of the document (gradients, clip paths): documents that go
     * together into one (one layer a document) keep their identifiers apart.
     */
    void setIdPrefix( const QString &prefix ) { mIdPrefix = prefix; }

    /**
     * The document drawn, with its clips; an empty array when it could not be read back (a
     * painter never began on the device, or the generator's output cannot be parsed).
     */
    QByteArray document() const;

    /**
     * \a document as XML, its attributes in the order of their names: the same drawing gives
     * the same bytes in every run (a DOM keeps attributes in an order of its own).
     */
    static QByteArray writeDocument( const QDomDocument &document );

    /**
     * States SVG 1.1 (the full profile) on the \a root of a document that holds clip paths: the
     * generator states SVG Tiny 1.2, which has none.
     */
    static void declareFullProfile( QDomElement &root );

    QPaintEngine *paintEngine() const override;

  protected:
    int metric( PaintDeviceMetric metric ) const override;

  private:
    friend class VlmLayoutSvgEngine;
    class Generator;
    std::unique_ptr<Generator> mGenerator;
    std::unique_ptr<VlmLayoutSvgEngine> mEngine;
    QByteArray mOutput;
    QString mIdPrefix;
};

#endif // VLMLAYOUTSVGDEVICE_H
