#ifndef VLMSTYLE_H
#define VLMSTYLE_H

#include "velm_core.h"

#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

class VlmSymbol;
class VlmColorRamp;
struct sqlite3;

//! Columns of the colour ramp table of the style database.
enum ColorrampTable
{
  ColorrampId = 0,
  ColorrampName = 1,
  ColorrampXML = 2,
  ColorrampFavoriteId = 3
};

//! Columns of the smart group table of the style database.
enum SmartgroupTable
{
  SmartgroupId = 0,
  SmartgroupName = 1,
  SmartgroupXML = 2
};

//! Columns of the symbol table of the style database.
enum SymbolTable
{
  SymbolId = 0,
  SymbolName = 1,
  SymbolXML = 2,
  SymbolFavoriteId = 3
};

//! Columns of the tag table of the style database.
enum TagTable
{
  TagId = 0,
  TagName = 1
};

//! Columns of the tag map table of the style database.
enum TagmapTable
{
  TagmapTagId = 0,
  TagmapSymbolId = 1
};

//! The conditions of a smart group: each condition key ("tag", "!tag", "name", "!name") with its strings.
typedef QMultiMap<QString, QString> VlmSmartConditionMap;

//! Smart groups or tags by database id.
typedef QMap<int, QString> VlmSymbolGroupMap;

/**
 * A library of named symbols and colour ramps kept in an SQLite style database, with tags,
 * favourites and smart groups (saved queries over tags and names), XML import and export,
 * and one application-wide default style in the user's profile folder.
 *
 * The symbols and ramps are held in memory; the database keeps their XML with the tags and
 * favourite flags. Every statement binds its values, so names and tags are plain data.
 */
class VELM_CORE_EXPORT VlmStyle : public QObject
{
    Q_OBJECT

  public:
    //! The kinds of entity a style holds.
    enum StyleEntity
    {
      SymbolEntity,
      TagEntity,
      ColorrampEntity,
      SmartgroupEntity,
    };
    Q_ENUM( StyleEntity )

    VlmStyle() = default;
    ~VlmStyle() override;

    //! The application-wide style, created on first use in the user's profile folder.
    static VlmStyle *defaultStyle();

    //! Whether the file at \a path is a style XML file (only its first lines are read).
    static bool isXmlStyleFile( const QString &path );

    //! Adds \a symbol under \a name and takes it over (also when false is returned); an existing one is replaced.
    bool addSymbol( const QString &name, VlmSymbol *symbol, bool update = false );
    //! Adds \a colorRamp under \a name and takes it over (also when false is returned).
    bool addColorRamp( const QString &name, VlmColorRamp *colorRamp, bool update = false );
    //! Stores a copy of \a symbol with its favourite flag and tags in the database; the caller keeps \a symbol.
    bool saveSymbol( const QString &name, VlmSymbol *symbol, bool favorite, const QStringList &tags );
    //! Stores a copy of \a ramp with its favourite flag and tags in the database; the caller keeps \a ramp.
    bool saveColorRamp( const QString &name, VlmColorRamp *ramp, bool favorite, const QStringList &tags );

    //! A new copy of the symbol, or null; the caller owns it.
    VlmSymbol *symbol( const QString &name );
    //! A new copy of the colour ramp, or null; the caller owns it.
    VlmColorRamp *colorRamp( const QString &name ) const;
    //! The style's own symbol, or null.
    const VlmSymbol *symbolRef( const QString &name ) const;
    //! The style's own colour ramp, or null.
    const VlmColorRamp *colorRampRef( const QString &name ) const;

    bool removeSymbol( const QString &name );
    bool removeColorRamp( const QString &name );
    bool renameSymbol( const QString &oldName, const QString &newName );
    bool renameColorRamp( const QString &oldName, const QString &newName );

    QStringList symbolNames() const;
    QStringList colorRampNames() const;
    int symbolCount();
    int colorRampCount();
    //! The database id of the symbol, 0 if not found.
    int symbolId( const QString &name );
    //! The database id of the colour ramp, 0 if not found.
    int colorrampId( const QString &name );

    bool remove( StyleEntity type, int id );
    bool rename( StyleEntity type, int id, const QString &newName );
    //! Names of the symbols or colour ramps whose name or tags contain \a qword.
    QStringList findSymbols( StyleEntity type, const QString &qword );

    //! Creates a tag; its id (the existing one for a known name), 0 when none was created.
    int addTag( const QString &tagName );
    QStringList tags() const;
    QString tag( int id ) const;
    int tagId( const QString &tag );
    bool tagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags );
    bool detagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags );
    bool detagSymbol( StyleEntity type, const QString &symbol );
    QStringList tagsOfSymbol( StyleEntity type, const QString &symbol );
    bool symbolHasTag( StyleEntity type, const QString &symbol, const QString &tag );
    QStringList symbolsWithTag( StyleEntity type, int tagid ) const;

    bool addFavorite( StyleEntity type, const QString &name );
    bool removeFavorite( StyleEntity type, const QString &name );
    QStringList symbolsOfFavorite( StyleEntity type ) const;

    //! Adds a smart group; its id, 0 on failure (also for an operator other than "AND" or "OR").
    int addSmartgroup( const QString &name, const QString &op, const QStringList &matchTag, const QStringList &noMatchTag,
                       const QStringList &matchName, const QStringList &noMatchName );
    VlmSmartConditionMap smartgroup( int id );
    QString smartgroupOperator( int id );
    int smartgroupId( const QString &smartgroup );
    QStringList smartgroupNames() const;
    VlmSymbolGroupMap smartgroupsListMap();
    QStringList symbolsOfSmartgroup( StyleEntity type, int id );

    bool createDatabase( const QString &filename );
    bool createMemoryDatabase();
    void createTables();
    //! Opens the database \a filename (creating its tables when missing) and fills the style from it.
    bool load( const QString &filename );
    //! Writes every symbol and ramp into the database; with a file name, into a copy of it at that file.
    bool save( QString filename = QString() );
    //! Removes all symbols and ramps from the style and closes its database (the file is kept).
    void clear();
    bool importXml( const QString &filename );
    bool exportXml( const QString &filename );

    QString errorString() { return mErrorString; }
    QString fileName() { return mFileName; }

    //! Deletes the default style (at application exit).
    static void cleanDefaultStyle();

  signals:
    void symbolSaved( const QString &name, VlmSymbol *symbol );
    void symbolChanged( const QString &name );
    void groupsModified();
    void entityTagsChanged( VlmStyle::StyleEntity entity, const QString &name, const QStringList &newTags );
    void favoritedChanged( VlmStyle::StyleEntity entity, const QString &name, bool isFavorite );
    void symbolRemoved( const QString &name );
    void symbolRenamed( const QString &oldName, const QString &newName );
    void rampRenamed( const QString &oldName, const QString &newName );
    void rampAdded( const QString &name );
    void rampRemoved( const QString &name );
    void rampChanged( const QString &name );

  private:
    QMap<QString, VlmSymbol *> mSymbols;
    QMap<QString, VlmColorRamp *> mColorRamps;
    QHash<QString, QStringList> mCachedSymbolTags;
    QHash<QString, QStringList> mCachedRampTags;
    QString mErrorString;
    QString mFileName;
    sqlite3 *mCurrentDB = nullptr;

    bool openDatabase( const QString &filename );
    void closeDatabase();
    bool exec( const QString &sql, const QVariantList &values = QVariantList() );
    QList<QVariantList> query( const QString &sql, const QVariantList &values = QVariantList() ) const;
    static QString entityTable( StyleEntity type );
    static QString tagMapTable( StyleEntity type );
    static QString tagMapColumn( StyleEntity type );
    int entityId( StyleEntity type, const QString &name ) const;
    QString entityName( StyleEntity type, int id ) const;
    bool storeEntity( StyleEntity type, const QString &name, const QString &xml, bool *existed = nullptr );
    //! Removes the stored rows of an entity; false when neither the database nor memory (\a held) has it.
    bool forgetStoredEntity( StyleEntity type, const QString &name, bool held );
    //! Renames the stored entity (with its new XML when given); false when neither the database nor memory has it.
    bool renameStoredEntity( StyleEntity type, const QString &oldName, const QString &newName, bool held, const QString &newXml );
    QStringList allNames( StyleEntity type ) const;
    QStringList namesMatching( StyleEntity type, const QString &constraint, const QString &param );
    void invalidateTagCache( StyleEntity type, const QString &name );
    QString symbolXml( const QString &name, const VlmSymbol *symbol ) const;
    QString rampXml( const QString &name, const VlmColorRamp *ramp ) const;
    QString entityXml( const QString &name, const VlmSymbol *symbol ) const { return symbolXml( name, symbol ); }
    QString entityXml( const QString &name, const VlmColorRamp *ramp ) const { return rampXml( name, ramp ); }
    //! Emits the signals of the entries removed, changed and added since the given names were held.
    void announceReplacedEntries( const QStringList &oldSymbols, const QStringList &oldRamps );
    //! Holds \a object (taking it) under \a name in \a held and, with \a update, stores it in the
    //! database; \a notify( existed, object ) emits the change. A null object or empty name is deleted.
    template <typename T, typename Notify>
    bool addHeld( QMap<QString, T *> &held, StyleEntity type, const QString &name, T *object, bool update, Notify notify );
    //! Stores a copy of \a object under \a name with its favourite flag and tags, and holds the copy.
    template <typename T, typename Notify>
    bool saveHeld( QMap<QString, T *> &held, StyleEntity type, const QString &name, const T *object, bool favorite,
                   const QStringList &tags, Notify notify );

    Q_DISABLE_COPY( VlmStyle )
};

#endif // VLMSTYLE_H
