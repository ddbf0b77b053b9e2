#ifndef VLMPROJECTFILETRANSFORM_H
#define VLMPROJECTFILETRANSFORM_H

#include "velm_core.h"
#include "vlmprojectversion.h"

#include <QDomDocument>

class QDomElement;
class QDomNode;
class VlmRasterLayer;

/**
 * Upgrades a project document written by an older version to the form of a newer one.
 *
 * The transform works on the caller's document (a QDomDocument handle shares its tree) and
 * knows the version that the document was written by. Each revision of the project file
 * that changed its form has one upgrade step; updateRevision() runs the steps between the
 * document's version and the requested one, in order.
 */
class VELM_CORE_EXPORT VlmProjectFileTransform
{
  public:

    //! A transform of \a domDocument, written by \a version.
    VlmProjectFileTransform( QDomDocument &domDocument, const VlmProjectVersion &version )
    {
      mDom = domDocument;
      mCurrentVersion = version;
    }

    /**
     * Upgrades the document to the revision of \a version and records that version in the
     * root element's "version" attribute. Returns false when the document is not a project
     * document (no "velm" root element) or was written by a version newer than \a version.
     */
    bool updateRevision( const VlmProjectVersion &version );

    //! Writes the document to the debug output.
    void dump();

    /**
     * Converts an old "rasterproperties" element to a "pipe" element holding the matching
     * "rasterrenderer", appended to \a parentNode in \a doc. Band names of the form "Band N"
     * give the band numbers; \a rlayer, when given, resolves other band names by the
     * layer's band names.
     */
    static void convertRasterProperties( QDomDocument &doc, QDomNode &parentNode, QDomElement &rasterPropertiesElem, VlmRasterLayer *rlayer );

  private:
    QDomDocument mDom;
    VlmProjectVersion mCurrentVersion;

    void transform000To002();
    void transform002To010();
};

#endif // VLMPROJECTFILETRANSFORM_H
