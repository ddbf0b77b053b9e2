#ifndef VLMCPTCITYARCHIVE_H
#define VLMCPTCITYARCHIVE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QMap>
#include <QString>
#include <QVector>

class VlmCptCityDataItem;

#define DEFAULT_CPTCITY_ARCHIVE "cpt-city-velm"

/**
 * An archive of colour gradients stored as SVG gradient files in a directory tree, with
 * COPYING.xml (licence) and DESC.xml (description) files in its folders. Archives are kept
 * in a process-wide registry by name; one of them is the default archive.
 */
class VELM_CORE_EXPORT VlmCptCityArchive : public VlmDeletionNotice
{
  public:
    VlmCptCityArchive( const QString &archiveName = QStringLiteral( DEFAULT_CPTCITY_ARCHIVE ), const QString &baseDir = QString() );
    //! Deletes the archive's root and selection items.
    ~VlmCptCityArchive();

    VlmCptCityArchive( const VlmCptCityArchive & ) = delete;
    VlmCptCityArchive &operator=( const VlmCptCityArchive & ) = delete;

    QString baseDir() const;
    //! The base folder of the registered archive \a archiveName, or the default base folder.
    static QString baseDir( QString archiveName );
    //! The archive shipped beside the library, unless the "CptCity/baseDir" setting names another.
    static QString defaultBaseDir();
    void setBaseDir( const QString &dirName ) { mBaseDir = dirName; }

    //! The COPYING.xml that applies to \a dirName (relative to the base folder), or an empty string.
    QString copyingFileName( const QString &dirName ) const;
    //! The DESC.xml that applies to \a dirName (relative to the base folder), or an empty string.
    QString descFileName( const QString &dirName ) const;
    //! \a target searched in \a startDir and its parents up to \a baseDir; an empty string if not found.
    static QString findFileName( const QString &target, const QString &startDir, const QString &baseDir );
    //! The authors, licence and source of a COPYING.xml file.
    static QMap<QString, QString> copyingInfo( const QString &fileName );
    //! The name and full description of a DESC.xml file.
    static QMap<QString, QString> description( const QString &fileName );

    //! True when the base folder does not exist or holds no gradient file.
    bool isEmpty() const;

    QString archiveName() const { return mArchiveName; }

    //! The directory items at the top of the archive (created on first use; the archive keeps them).
    QVector<VlmCptCityDataItem *> rootItems() const;
    //! The selection items of the archive's "selections" folder (the archive keeps them).
    QVector<VlmCptCityDataItem *> selectionItems() const;

    //! Registers the default archive, and with \a loadAll every archive folder beside it.
    static void initArchives( bool loadAll = false );
    //! Registers an archive (replacing one of the same name) and makes it the default if there is none.
    static void initArchive( const QString &archiveName, const QString &archiveBaseDir );
    static void initDefaultArchive();
    static void clearArchives();
    static VlmCptCityArchive *defaultArchive();
    static QMap<QString, VlmCptCityArchive *> archiveRegistry();

  private:
    QString mArchiveName;
    QString mBaseDir;
    mutable bool mItemsCreated = false;
    mutable QVector<VlmCptCityDataItem *> mRootItems;
    mutable QVector<VlmCptCityDataItem *> mSelectionItems;

    void createItems() const;
};

#endif // VLMCPTCITYARCHIVE_H
