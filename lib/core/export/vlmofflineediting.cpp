/*
 * Takes vector layers offline by copying them into a local SQLite-based file, and later carries
 * the edits back to their source. convertToOfflineProject() runs copyLayer() for each layer, which
 * writes the copy, records which offline id stands for which remote id, notes the remote source in
 * custom properties and points the layer at the copy. synchronize() finds layers by those
 * properties, and synchronizeLayer() compares copy and remote to work out the edits, as no log of
 * them is kept. A project entry marks the project as offline until no layer is left in that state.
 */
#include "vlmofflineediting.h"
#include "vlmfeaturereadcheck.h"

#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmproject.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <sqlite3.h>

#include <algorithm>

namespace
{
  // Scope and key name the project-wide entry; the PROP_ names below are set on each offline
  // layer. Projects saved while offline contain these strings, so changing one would leave such
  // layers unrecognized.
  const QString PROJECT_SCOPE = QStringLiteral( "OfflineEditing" );
  const QString PROJECT_KEY = QStringLiteral( "/OfflineDbPath" );
  const QString PROP_OFFLINE = QStringLiteral( "isOfflineEditable" );
  const QString PROP_SOURCE = QStringLiteral( "remoteSource" );
  const QString PROP_PROVIDER = QStringLiteral( "remoteProvider" );
  const QString PROP_NAME = QStringLiteral( "remoteName" );
  const QString PROP_DB = QStringLiteral( "offlineDb" );

  // Owns one SQLite connection for the length of a scope. The file must already exist, because the
  // open flags don't include creation; after a failed open db is null and exec() returns false.
  struct Db
  {
    sqlite3 *db = nullptr;
    explicit Db( const QString &path )
    {
      // SQLite usually hands back a handle even when opening fails, and it has to be closed too;
      // closing null does nothing.
      if ( sqlite3_open_v2( path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr ) != SQLITE_OK )
      {
        sqlite3_close( db );
        db = nullptr;
      }
    }
    ~Db() { if ( db ) sqlite3_close( db ); }
    bool exec( const char *sql ) { return db && sqlite3_exec( db, sql, nullptr, nullptr, nullptr ) == SQLITE_OK; }
  };

  // Stores pairs of (offline id, remote id) under the layer's id, so that several layers can share
  // one table. Returns true when every row was inserted.
  bool writeFidMap( const QString &dbPath, const QString &layerId, const QList<QPair<qint64, qint64>> &pairs )
  {
    Db db( dbPath );
    if ( !db.db )
      return false;
    if ( !db.exec( "CREATE TABLE IF NOT EXISTS velm_offline_fids (layer_id TEXT NOT NULL, offline_fid INTEGER NOT NULL, remote_fid INTEGER NOT NULL)" ) )
      return false;
    // One transaction around the inserts spares SQLite a disk commit for each row.
    db.exec( "BEGIN" );
    sqlite3_stmt *st = nullptr;
    if ( sqlite3_prepare_v2( db.db, "INSERT INTO velm_offline_fids (layer_id, offline_fid, remote_fid) VALUES (?, ?, ?)", -1, &st, nullptr ) != SQLITE_OK )
      return false;
    const QByteArray id = layerId.toUtf8();
    bool ok = true;
    for ( const auto &p : pairs )
    {
      sqlite3_bind_text( st, 1, id.constData(), id.size(), SQLITE_TRANSIENT );
      sqlite3_bind_int64( st, 2, p.first );
      sqlite3_bind_int64( st, 3, p.second );
      // The step comes before && ok, so the remaining rows are still tried after one has failed.
      ok = sqlite3_step( st ) == SQLITE_DONE && ok;
      // A statement must be reset before its parameters can be bound again.
      sqlite3_reset( st );
    }
    sqlite3_finalize( st );
    db.exec( "COMMIT" );
    return ok;
  }

  // The result is keyed by offline id, the direction synchronizeLayer() looks things up in. A
  // database or table that cannot be read gives an empty map, as does a layer without rows.
  QMap<qint64, qint64> readFidMap( const QString &dbPath, const QString &layerId )
  {
    QMap<qint64, qint64> out;
    Db db( dbPath );
    if ( !db.db )
      return out;
    sqlite3_stmt *st = nullptr;
    if ( sqlite3_prepare_v2( db.db, "SELECT offline_fid, remote_fid FROM velm_offline_fids WHERE layer_id = ?", -1, &st, nullptr ) != SQLITE_OK )
      return out;
    const QByteArray id = layerId.toUtf8();
    sqlite3_bind_text( st, 1, id.constData(), id.size(), SQLITE_TRANSIENT );
    // Result columns count from 0, whereas the parameter bound above counts from 1.
    while ( sqlite3_step( st ) == SQLITE_ROW )
      out.insert( sqlite3_column_int64( st, 0 ), sqlite3_column_int64( st, 1 ) );
    sqlite3_finalize( st );
    return out;
  }

  // Deletes just this layer's rows, since other layers in the same file may still be waiting for
  // their synchronization.
  void dropFidMap( const QString &dbPath, const QString &layerId )
  {
    Db db( dbPath );
    sqlite3_stmt *st = nullptr;
    if ( !db.db || sqlite3_prepare_v2( db.db, "DELETE FROM velm_offline_fids WHERE layer_id = ?", -1, &st, nullptr ) != SQLITE_OK )
      return;
    const QByteArray id = layerId.toUtf8();
    sqlite3_bind_text( st, 1, id.constData(), id.size(), SQLITE_TRANSIENT );
    sqlite3_step( st );
    sqlite3_finalize( st );
  }

  // Decides whether an attribute counts as edited. Null equals only null, so null and an empty
  // string differ. The comparison as text keeps a mere change of type in the copy from looking
  // like an edit: 5 and "5" are the same.
  bool sameValue( const QVariant &a, const QVariant &b )
  {
    if ( a.isNull() || b.isNull() )
      return a.isNull() == b.isNull();
    if ( a == b )
      return true;
    return a.toString() == b.toString();
  }
}

// A layer that fails doesn't stop the others. With three ids of which the second is invalid, the
// first and third go offline and the project entry is written, yet the result is false.
bool VlmOfflineEditing::convertToOfflineProject( const QString &offlineDataPath, const QString &offlineDbFile, const QStringList &layerIds,
    bool onlySelected, VlmOfflineEditing::ContainerType containerType )
{
  if ( layerIds.isEmpty() )
    return false;
  VlmProject *project = VlmProject::instance();
  const QString dbPath = QDir( offlineDataPath ).absoluteFilePath( offlineDbFile );
  if ( !QFileInfo( offlineDataPath ).isDir() )
  {
    emit warning( tr( "Offline editing" ), tr( "The directory %1 does not exist" ).arg( offlineDataPath ) );
    return false;
  }

  emit progressStarted();
  bool ok = true;
  // Stays true until a layer has been copied, not merely tried, so that the first successful copy
  // is the one that creates the file. After the loop, !first means that at least one layer is
  // offline.
  bool first = true;
  for ( int i = 0; i < layerIds.size(); ++i )
  {
    emit layerProgressUpdated( i + 1, layerIds.size() );
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( project->mapLayer( layerIds.at( i ) ) );
    if ( !vl || !vl->isValid() )
    {
      emit warning( tr( "Offline editing" ), tr( "Layer %1 is not a valid vector layer" ).arg( layerIds.at( i ) ) );
      ok = false;
      continue;
    }
    if ( !copyLayer( vl, dbPath, first, onlySelected, containerType ) )
    {
      ok = false;
      continue;
    }
    first = false;
  }
  emit progressStopped();
  if ( !first )
    project->writeEntry( PROJECT_SCOPE, PROJECT_KEY, dbPath );
  return ok && !first;
}

// The layer itself is changed last, after the copy has been written, reopened and its ids
// recorded; a failure before that leaves it on its remote source.
bool VlmOfflineEditing::copyLayer( VlmVectorLayer *layer, const QString &dbPath, bool first, bool onlySelected, ContainerType type )
{
  VlmVectorFileWriter::SaveVectorOptions options;
  options.driverName = type == GPKG ? QStringLiteral( "GPKG" ) : QStringLiteral( "SpatiaLite" );
  options.layerName = layer->name().isEmpty() ? layer->id() : layer->name();
  // The first copy replaces any file at this path; later ones replace at most a layer of the same
  // name and keep those copied before.
  options.actionOnExistingFile = first ? VlmVectorFileWriter::CreateOrOverwriteFile : VlmVectorFileWriter::CreateOrOverwriteLayer;
  // With nothing selected the whole layer is copied, even if onlySelected is set.
  options.onlySelectedFeatures = onlySelected && layer->selectedFeatureCount() > 0;
  // SQLite's driver launders names into lower case by default: the offline copy keeps the
  // layer's own field names, so that expressions and scripts find them while offline
  if ( type != GPKG )
    options.layerOptions << QStringLiteral( "LAUNDER=NO" );

  // The remote ids in the order in which they are written.
  QList<qint64> remoteIds;
  {
    VlmFeatureRequest request;
    request.setFlags( VlmFeatureRequest::NoGeometry );
    request.setSubsetOfAttributes( QList<int>() );
    // The same restriction as the writer's, so that this list matches the features written.
    if ( options.onlySelectedFeatures )
      request.setFilterFids( layer->selectedFeatureIds() );
    VlmFeatureIterator it = layer->getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
      remoteIds << f.id();
    // The loop also ends when reading fails, and a list cut short would leave features without a
    // recorded remote id.
    const QString unread = VlmFeatureReadCheck::failure( it, layer->name() );
    if ( !unread.isEmpty() )
    {
      emit warning( tr( "Offline editing" ), tr( "Layer %1 could not be copied: %2" ).arg( layer->name(), unread ) );
      return false;
    }
  }
  emit progressModeSet( CopyFeatures, remoteIds.size() );

  QString newFile, error, newLayer;
  const VlmVectorFileWriter::WriterError e = VlmVectorFileWriter::writeAsVectorFormat( layer, dbPath, options, &newFile, &error, &newLayer );
  if ( e != VlmVectorFileWriter::NoError )
  {
    emit warning( tr( "Offline editing" ), tr( "Layer %1 could not be copied: %2" ).arg( layer->name(), error ) );
    return false;
  }
  // The writer may report another file or layer name than requested, and those take precedence.
  // The source looks like /data/offline.gpkg|layername=roads.
  const QString offlineSource = ( newFile.isEmpty() ? dbPath : newFile ) + QStringLiteral( "|layername=" ) + ( newLayer.isEmpty() ? options.layerName : newLayer );

  // The offline ids, in the same order.
  VlmVectorLayer offline( offlineSource, options.layerName, QStringLiteral( "ogr" ) );
  // The copy is opened to learn the ids its features were given.
  if ( !offline.isValid() )
  {
    emit warning( tr( "Offline editing" ), tr( "The offline copy of %1 cannot be opened" ).arg( layer->name() ) );
    return false;
  }
  QList<qint64> offlineIds;
  {
    VlmFeatureRequest request;
    request.setFlags( VlmFeatureRequest::NoGeometry );
    request.setSubsetOfAttributes( QList<int>() );
    VlmFeatureIterator it = offline.getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
      offlineIds << f.id();
    const QString unread = VlmFeatureReadCheck::failure( it, offline.name() );
    if ( !unread.isEmpty() )
    {
      emit warning( tr( "Offline editing" ), tr( "The offline copy of %1 cannot be read: %2" ).arg( layer->name(), unread ) );
      return false;
    }
  }
  // The pairing relies on ids that rise in the order of writing: the i-th smallest offline id
  // belongs to the i-th remote id read above. Remote ids 40, 12, 33 and offline ids 1, 2, 3 pair
  // as 1-40, 2-12 and 3-33.
  std::sort( offlineIds.begin(), offlineIds.end() );
  QList<QPair<qint64, qint64>> pairs;
  for ( int i = 0; i < std::min( offlineIds.size(), remoteIds.size() ); ++i )
  {
    pairs << qMakePair( offlineIds.at( i ), remoteIds.at( i ) );
    emit progressUpdated( i + 1 );
  }
  // The table goes into the copy's own file, which works because both container formats are SQLite
  // databases.
  if ( !writeFidMap( newFile.isEmpty() ? dbPath : newFile, layer->id(), pairs ) )
  {
    emit warning( tr( "Offline editing" ), tr( "The feature ids of %1 cannot be recorded" ).arg( layer->name() ) );
    return false;
  }

  // These values must be saved before setDataSource() below replaces the source, provider and name
  // they are read from.
  layer->setCustomProperty( PROP_OFFLINE, true );
  layer->setCustomProperty( PROP_SOURCE, layer->source() );
  layer->setCustomProperty( PROP_PROVIDER, layer->providerType() );
  layer->setCustomProperty( PROP_NAME, layer->name() );
  layer->setCustomProperty( PROP_DB, newFile.isEmpty() ? dbPath : newFile );
  const QString name = layer->name();
  // The suffix is for display; PROP_NAME holds the name without it, which synchronizeLayer()
  // restores. The layer id recorded with the feature ids is used again then.
  layer->setDataSource( offlineSource, name + tr( " (offline)" ), QStringLiteral( "ogr" ) );
  return true;
}

// Looks at the project entry alone, not at the layers.
bool VlmOfflineEditing::isOfflineProject() const
{
  return !VlmProject::instance()->readEntry( PROJECT_SCOPE, PROJECT_KEY ).isEmpty();
}

// Each marked layer is handled on its own: one that fails stays offline while the rest go on. The
// outcome is read afterwards from the layers' properties, not from return values.
void VlmOfflineEditing::synchronize()
{
  VlmProject *project = VlmProject::instance();
  QList<VlmVectorLayer *> layers;
  const QMap<QString, VlmMapLayer *> all = project->mapLayers();
  for ( VlmMapLayer *l : all )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( l );
    if ( vl && vl->customProperty( PROP_OFFLINE, false ).toBool() )
      layers << vl;
  }
  emit progressStarted();
  for ( int i = 0; i < layers.size(); ++i )
  {
    emit layerProgressUpdated( i + 1, layers.size() );
    synchronizeLayer( layers.at( i ) );
  }
  emit progressStopped();

  bool stillOffline = false;
  // A single layer that is still marked keeps the project entry in place.
  for ( VlmMapLayer *l : project->mapLayers() )
    stillOffline |= l->customProperty( PROP_OFFLINE, false ).toBool();
  if ( !stillOffline )
    project->removeEntry( PROJECT_SCOPE, PROJECT_KEY );
}

// Sorts features by id: recorded but gone from the copy means removed, present but unrecorded
// means added, and the rest are compared. With 1-40 and 2-12 recorded and the copy holding 1 and
// 3, remote 12 is deleted, 3 is added and 40 is compared with 1. Where values differ, the offline
// one wins.
bool VlmOfflineEditing::synchronizeLayer( VlmVectorLayer *layer )
{
  const QString remoteSource = layer->customProperty( PROP_SOURCE ).toString();
  const QString remoteProvider = layer->customProperty( PROP_PROVIDER ).toString();
  const QString remoteName = layer->customProperty( PROP_NAME ).toString();
  const QString dbPath = layer->customProperty( PROP_DB ).toString();

  // A second layer object for the source, as the project's layer still reads the copy.
  VlmVectorLayer remote( remoteSource, remoteName, remoteProvider );
  if ( !remote.isValid() )
  {
    emit warning( tr( "Offline editing" ), tr( "The remote layer %1 cannot be opened; its offline edits are kept" ).arg( remoteName ) );
    return false;
  }
  const QMap<qint64, qint64> fidMap = readFidMap( dbPath, layer->id() );
  const VlmFields remoteFields = remote.fields();
  const VlmFields offlineFields = layer->fields();
  QList<int> offlineIndexOf; // remote field index -> offline field index
  // Fields are matched by name because the copy may number them differently. A negative index
  // marks a remote field the copy lacks; it is skipped below, so its remote values stay.
  for ( int i = 0; i < remoteFields.count(); ++i )
    offlineIndexOf << offlineFields.indexFromName( remoteFields.at( i ).name() );

  // Holds the entire copy in memory, geometries included; the comparisons below work from it.
  QMap<qint64, VlmFeature> offlineFeatures;
  {
    VlmFeatureIterator it = layer->getFeatures();
    VlmFeature f;
    while ( it.nextFeature( f ) )
      offlineFeatures.insert( f.id(), f );
    // features that could not be read would be taken as removed offline
    const QString unread = VlmFeatureReadCheck::failure( it, layer->name() );
    if ( !unread.isEmpty() )
    {
      emit warning( tr( "Offline editing" ), tr( "The offline layer %1 cannot be read; its offline edits are kept: %2" ).arg( remoteName, unread ) );
      return false;
    }
  }

  // From here on edits gather in the remote layer's edit session and are written together by
  // commitChanges().
  if ( !remote.startEditing() )
  {
    emit warning( tr( "Offline editing" ), tr( "The remote layer %1 cannot be edited" ).arg( remoteName ) );
    return false;
  }

  // Removed features.
  QList<qint64> removed;
  for ( auto it = fidMap.constBegin(); it != fidMap.constEnd(); ++it )
    if ( !offlineFeatures.contains( it.key() ) )
      removed << it.value();
  emit progressModeSet( RemoveFeatures, removed.size() );
  for ( int i = 0; i < removed.size(); ++i )
  {
    remote.deleteFeature( removed.at( i ) );
    emit progressUpdated( i + 1 );
  }

  // Added and changed features.
  QList<VlmFeature> added;
  // The pointers refer to values inside offlineFeatures, which must therefore not be modified
  // while this list is in use.
  QList<QPair<qint64, const VlmFeature *>> kept;
  for ( auto it = offlineFeatures.constBegin(); it != offlineFeatures.constEnd(); ++it )
  {
    if ( fidMap.contains( it.key() ) )
      kept << qMakePair( fidMap.value( it.key() ), &it.value() );
    else
    {
      // Built on the remote fields and without the offline id, which has no meaning in the remote
      // source.
      VlmFeature f( remoteFields );
      for ( int i = 0; i < remoteFields.count(); ++i )
        if ( offlineIndexOf.at( i ) >= 0 )
          f.setAttribute( i, it.value().attribute( offlineIndexOf.at( i ) ) );
      f.setGeometry( it.value().geometry() );
      added << f;
    }
  }
  emit progressModeSet( AddFeatures, added.size() );
  for ( int i = 0; i < added.size(); ++i )
  {
    remote.addFeature( added[i] );
    emit progressUpdated( i + 1 );
  }

  emit progressModeSet( UpdateFeatures, kept.size() );
  int n = 0;
  for ( const auto &k : kept )
  {
    const VlmFeature current = remote.getFeature( k.first );
    const VlmFeature &changed = *k.second;
    for ( int i = 0; i < remoteFields.count(); ++i )
    {
      if ( offlineIndexOf.at( i ) < 0 )
        continue;
      const QVariant v = changed.attribute( offlineIndexOf.at( i ) );
      // Writing just the values that differ keeps untouched attributes out of the commit.
      if ( !sameValue( v, current.attribute( i ) ) )
        remote.changeAttributeValue( k.first, i, v, current.attribute( i ) );
    }
    emit progressUpdated( ++n );
  }
  // Geometries get a pass of their own over the same features, so progress starts again from zero.
  emit progressModeSet( UpdateGeometries, kept.size() );
  n = 0;
  for ( const auto &k : kept )
  {
    const VlmFeature current = remote.getFeature( k.first );
    VlmGeometry g = k.second->geometry();
    // Two missing geometries count as equal, whatever equals() answers for them.
    if ( !g.equals( current.geometry() ) && !( g.isNull() && current.geometry().isNull() ) )
      remote.changeGeometry( k.first, g );
    emit progressUpdated( ++n );
  }

  // On failure the copy, the recorded ids and the properties all remain, so a later synchronize()
  // can try again.
  if ( !remote.commitChanges() )
  {
    emit warning( tr( "Offline editing" ), tr( "The edits of %1 could not be written: %2" ).arg( remoteName, remote.commitErrors().join( '\n' ) ) );
    remote.rollBack();
    return false;
  }

  // The layer reads its remote source again.
  dropFidMap( dbPath, layer->id() );
  // Comes after the commit, because from here the layer no longer reads the copy that holds the
  // edits.
  layer->setDataSource( remoteSource, remoteName, remoteProvider );
  // Removing PROP_OFFLINE is what tells synchronize() that this layer is done.
  for ( const QString &key : { PROP_OFFLINE, PROP_SOURCE, PROP_PROVIDER, PROP_NAME, PROP_DB } )
    layer->removeCustomProperty( key );
  return true;
}
