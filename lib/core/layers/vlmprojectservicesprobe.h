#ifndef VLMPROJECTSERVICESPROBE_H
#define VLMPROJECTSERVICESPROBE_H

#include "velm_core.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class VlmArchive;
class VlmProjectStorage;
class VlmProjectStorageRegistry;
class VlmReadWriteContext;

/**
 * Internal: calls translators, project storage back-ends and archives the way the library's
 * readers and writers of projects do, so that Python implementations of them can be
 * exercised before (and independently of) a whole project.
 */
class VELM_CORE_EXPORT VlmProjectServicesProbe
{
  public:
    //! Translates \a sourceText through the context's translator (the text itself when it has none).
    static QString translate( const VlmReadWriteContext &context, const QString &contextName, const QString &sourceText );

    /**
     * Reads the project at \a uri through the back-end that \a registry chooses for it, into a
     * memory buffer, and returns what can be read from the buffer after the back-end has
     * rewound it; an empty result when no back-end serves the URI or the read failed.
     * Messages that the back-end pushed to the context are logged with the tag "Project".
     */
    static QByteArray readProject( VlmProjectStorageRegistry *registry, const QString &uri );

    //! Writes \a content through the back-end that \a registry chooses for \a uri.
    static bool writeProject( VlmProjectStorageRegistry *registry, const QString &uri, const QByteArray &content );

    /**
     * Asks \a storage everything a project dialog asks a back-end for \a uri, and returns the
     * answers by member name ("type", "visibleName", "showLoadGui", "showSaveGui",
     * "listProjects", "renameProject" (to uri + "-renamed"), "readProjectStorageMetadata",
     * "metadataName", "lastModified"); empty for no back-end.
     */
    static QVariantMap askStorage( VlmProjectStorage *storage, const QString &uri );

    //! Unpacks \a zipFilename into \a archive through its virtual unzip().
    static bool unzip( VlmArchive *archive, const QString &zipFilename );
};

#endif // VLMPROJECTSERVICESPROBE_H
