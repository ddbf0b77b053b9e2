#ifndef VLMPROJUTILS_H
#define VLMPROJUTILS_H

#include "velm_core.h"

#include <QString>
#include <QVariantList>

struct pj_ctx;
typedef struct pj_ctx PJ_CONTEXT;
struct PJconsts;
typedef struct PJconsts PJ;

/**
 * Internal services of the reference-system classes: the per-thread PROJ context and
 * read access to the library's reference-system database (srs.db, generated from
 * PROJ's own database at build time) and to the user's reference-system database.
 */
class VELM_CORE_EXPORT VlmProjUtils
{
  public:
    //! The PROJ context of the calling thread (created on first use, freed at thread exit).
    static PJ_CONTEXT *context();

    //! Path of the system reference-system database.
    static QString srsDatabasePath();

    //! Path of the user's reference-system database (created on the first save).
    static QString userDatabasePath();

    /**
     * Runs a read query with positional parameters on the system database (or on the user's
     * database when \a userDb is true); returns the rows, each a list of column values.
     */
    static QList<QVariantList> query( const QString &sql, const QVariantList &params = QVariantList(), bool userDb = false );

    //! Runs a statement on the user's database; returns the last inserted row id, or -1 on failure.
    static qint64 execUser( const QString &sql, const QVariantList &params );

    /**
     * A new PROJ reference-system object for a definition as VlmCoordinateReferenceSystem::projDefinition()
     * gives it (WKT, a PROJ string or "AUTH:code"); null when PROJ refuses it. The caller destroys it.
     */
    static PJ *createCrs( PJ_CONTEXT *ctx, const QString &definition );

    //! The text of the last error of \a ctx.
    static QString errorString( PJ_CONTEXT *ctx, int error );
};

#endif // VLMPROJUTILS_H
