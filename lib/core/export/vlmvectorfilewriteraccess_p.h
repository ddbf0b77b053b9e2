#ifndef VLMVECTORFILEWRITERACCESS_P_H
#define VLMVECTORFILEWRITERACCESS_P_H

#include "vlmvectorfilewriter.h"

#include <QStringList>

class VlmVectorLayer;

/**
 * What library code that writes through a VlmVectorFileWriter instance (processing's file
 * sinks) needs besides its public interface: putting the file in place or dropping it, the
 * plain reason of the last feature refused, and the notes on values the format changed.
 * Library code only.
 */
struct VELM_CORE_EXPORT VlmVectorFileWriterAccess
{
  //! Closes the data set and puts the file in place; false with the writer's errorMessage() when it was not written whole.
  static bool finish( VlmVectorFileWriter *writer ) { return writer->finish(); }
  //! Closes the data set without putting anything in place.
  static void abandon( VlmVectorFileWriter *writer ) { writer->abandon(); }
  //! Why the last feature refused was refused, without the writer's prefix.
  static QString lastRefusal( const VlmVectorFileWriter *writer );
  /**
   * What the format changed of the values and names written (cut to its width, renamed), with
   * \a changedValues telling for each note whether it tells of a value changed or of a name only.
   */
  static QStringList notes( const VlmVectorFileWriter *writer, long long *count = nullptr, QList<bool> *changedValues = nullptr );
  /**
   * The notes a message of a finished write gives: the first \a shown, and each note that tells
   * of a whole field (values the format leaves out) after them; \a count is set to how many
   * there were in all.
   */
  static QString noteText( const VlmVectorFileWriter *writer, long long *count, int shown = 3 );
  /**
   * Why \a layer cannot be written to \a fileName with \a options: the file it names is the file
   * the layer reads (the same file on disk), and the write would replace it or the layer's own
   * table. Empty when the write may go on.
   */
  static QString ownSourceRefusal( const VlmVectorLayer *layer, const QString &fileName, const VlmVectorFileWriter::SaveVectorOptions &options );

  //! What names the file that a vector layer reads, kept apart from the layer (a run reads it on another thread).
  struct ReadLayer
  {
    QString providerType;
    QString source;
    QString name;
  };
  //! The file that \a layer reads, as ownSourceRefusal() compares it; an empty provider for an invalid layer.
  static ReadLayer readLayer( const VlmVectorLayer *layer );
  //! ownSourceRefusal() for the layer that \a layer tells of.
  static QString ownSourceRefusal( const ReadLayer &layer, const QString &fileName, const VlmVectorFileWriter::SaveVectorOptions &options );

  /**
   * The name of the file that a writer given \a fileName, the driver \a driverName (GPKG when
   * empty) and the layer name \a layerName writes: the driver's extension added to a name
   * without one, a shapefile in a folder named after the layer, a shapefile's or MapInfo file's
   * extension in lower case.
   */
  static QString writtenFileName( const QString &fileName, const QString &driverName, const QString &layerName );
};

#endif // VLMVECTORFILEWRITERACCESS_P_H
