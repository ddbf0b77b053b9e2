/*
 * Builds the parameter type objects for the library's own parameter kinds from one table. Each
 * table row holds the texts, the accepted Python types, a factory function and a destination mark,
 * and createAll() turns each row into a heap-allocated type object in table order. The factories
 * are instantiations of one template, so a type object needs only a function pointer to construct
 * its parameter class later, in create(). Texts are translated while the objects are built and
 * stored as plain strings afterwards. Supporting another built-in kind therefore means adding a
 * row here, not writing another subclass.
 */
#include "vlmprocessingbuiltinparametertype.h"

#include "vlmprocessingparameters.h"

#include <QCoreApplication>

// Stores the values as given, without checking or translating them, so the caller passes name and
// description already translated. The factory is a plain function pointer: a capturing lambda does
// not convert to it, and nothing has to be released when the type is destroyed.
VlmProcessingBuiltinParameterType::VlmProcessingBuiltinParameterType( const QString &id, const QString &name, const QString &description,
    const QStringList &acceptedPythonTypes, Factory factory, ParameterFlags flags )
  : mId( id )
  , mName( name )
  , mDescription( description )
  , mPythonTypes( acceptedPythonTypes )
  , mFactory( factory )
  , mFlags( flags )
{}

// Delegates to the factory chosen at construction, so one class serves all the rows of the table.
// Each call with a factory set yields a separate new object, and the type keeps no pointer to it.
VlmProcessingParameterDefinition *VlmProcessingBuiltinParameterType::create( const QString &name ) const
{
  // A type built with a null factory gives null here instead of calling through a null pointer, so
  // callers must be ready for a null result.
  return mFactory ? mFactory( name ) : nullptr;
}

namespace
{
  // Its instantiations have exactly the signature of Factory, which lets the table name a
  // parameter class through &make<T>. T must derive from VlmProcessingParameterDefinition and be
  // constructible from the name alone; a class without such a constructor fails to compile at its
  // table row.
  template<class T> VlmProcessingParameterDefinition *make( const QString &name )
  {
    // Only the name is passed on, so any other constructor argument of T takes its default. A
    // parameter made this way starts with default settings that the caller can change afterwards.
    return new T( name );
  }

  // Looks the text up in the translators installed at the moment of the call. Since createAll()
  // stores the result, a translator installed later does not change type objects that already
  // exist.
  QString tr( const char *text )
  {
    // The context string is part of the lookup key: translations are found only under this exact
    // context, and a text without a translation comes back unchanged.
    return QCoreApplication::translate( "VlmProcessingParameterType", text );
  }

  // One table row. Rows are brace-initialised by position, so the member order here must match the
  // order in the table. Swapping name and description would still compile, because both have the
  // same type, and would exchange the two texts in every type.
  struct Kind
  {
    // Taken from the parameter class's own typeName(), not typed again as a literal, so the type's
    // id cannot drift from the name the class reports.
    QString id;
    // Kept untranslated in the row and passed through tr() only when the type object is built. The
    // rows point at string literals, which live as long as the program, so the pointers cannot
    // dangle.
    const char *name;
    const char *description;
    // Handed on without translation, unlike the name and the description.
    QStringList pythonTypes;
    // Must create the same class whose typeName() fills the id of the row. The compiler does not
    // check this, so a copied row needs both places changed.
    VlmProcessingBuiltinParameterType::Factory factory;
    // Decides only the flags of the type object, in the loop of createAll(); the factory is not
    // affected by it.
    bool isDestination;
  };
}

// Every call builds a complete new set of objects and keeps no reference to them, so calling it
// twice gives two independent sets, each to be deleted by its receiver.
QList<VlmProcessingParameterType *> VlmProcessingBuiltinParameterType::createAll()
{
  // Shared by the rows that accept a layer ID as a string, so that their wording stays the same.
  const QString layerTypes = QStringLiteral( "str: layer ID" );
  // The order of the rows is the order of the returned list. To add a kind, give the id, name,
  // description, Python types, factory and destination mark in that order.
  const QList<Kind> kinds
  {
    { VlmProcessingParameterBoolean::typeName(), "Boolean", "A boolean parameter, for true/false values.",
      { QStringLiteral( "bool" ), QStringLiteral( "int" ), QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterBoolean>, false },
    { VlmProcessingParameterCrs::typeName(), "CRS", "A coordinate reference system (CRS) input parameter.",
      { QStringLiteral( "str: 'ProjectCrs'" ), QStringLiteral( "str: CRS auth ID (e.g. 'EPSG:3111')" ), QStringLiteral( "str: CRS PROJ4 (e.g. 'PROJ4:...')" ),
        QStringLiteral( "str: CRS WKT (e.g. 'WKT:...')" ), QStringLiteral( "str: layer ID (CRS of layer is used)" ), QStringLiteral( "VlmCoordinateReferenceSystem" ),
        QStringLiteral( "VlmMapLayer: (CRS of layer is used)" ), QStringLiteral( "VlmProcessingFeatureSourceDefinition: (CRS of source is used)" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterCrs>, false },
    { VlmProcessingParameterMapLayer::typeName(), "Map layer", "A generic map layer parameter, which accepts either vector or raster layers.",
      { layerTypes, QStringLiteral( "str: layer name" ), QStringLiteral( "str: layer source" ), QStringLiteral( "VlmMapLayer" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterMapLayer>, false },
    { VlmProcessingParameterExtent::typeName(), "Extent", "A map extent parameter.",
      { QStringLiteral( "str: as comma delimited list of x min, x max, y min, y max. E.g. '4,10,101,105'" ), layerTypes,
        QStringLiteral( "VlmMapLayer" ), QStringLiteral( "VlmRectangle" ), QStringLiteral( "VlmReferencedRectangle" ), QStringLiteral( "VlmGeometry" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterExtent>, false },
    { VlmProcessingParameterPoint::typeName(), "Point", "A geographic point parameter.",
      { QStringLiteral( "str: as an 'x,y' string, e.g. '1.5,10.1'" ), QStringLiteral( "VlmPointXY" ), QStringLiteral( "VlmReferencedPointXY" ),
        QStringLiteral( "VlmGeometry: centroid of geometry is used" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterPoint>, false },
    { VlmProcessingParameterFile::typeName(), "File or Folder", "A file or folder parameter, for use with non-map layer file sources or folders.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterFile>, false },
    { VlmProcessingParameterMatrix::typeName(), "Matrix", "A table (matrix) parameter for processing algorithms.",
      { QStringLiteral( "str: as comma delimited list of values" ), QStringLiteral( "list" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterMatrix>, false },
    { VlmProcessingParameterMultipleLayers::typeName(), "Multiple Input", "An input allowing selection of multiple sources, including multiple map layers or file sources.",
      { QStringLiteral( "list[str]: list of layer IDs" ), QStringLiteral( "list[str]: list of layer names" ), QStringLiteral( "list[str]: list of layer sources" ),
        QStringLiteral( "str: layer ID" ), QStringLiteral( "str: layer name" ), QStringLiteral( "str: layer source" ), QStringLiteral( "list[VlmMapLayer]" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterMultipleLayers>, false },
    { VlmProcessingParameterNumber::typeName(), "Number", "A numeric parameter, including float or integer values.",
      { QStringLiteral( "int" ), QStringLiteral( "float" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterNumber>, false },
    { VlmProcessingParameterDistance::typeName(), "Distance", "A numeric parameter representing a distance measure.",
      { QStringLiteral( "int" ), QStringLiteral( "float" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterDistance>, false },
    { VlmProcessingParameterRange::typeName(), "Range", "A numeric range parameter for processing algorithms.",
      { QStringLiteral( "list[float]: list of 2 float values" ), QStringLiteral( "list[str]: list of strings representing floats" ),
        QStringLiteral( "str: as two comma delimited floats, e.g. '1,10'" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterRange>, false },
    { VlmProcessingParameterRasterLayer::typeName(), "Raster Layer", "A raster layer parameter.",
      { layerTypes, QStringLiteral( "str: layer name" ), QStringLiteral( "str: layer source" ), QStringLiteral( "VlmRasterLayer" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterRasterLayer>, false },
    { VlmProcessingParameterEnum::typeName(), "Enum", "An enumerated type parameter.",
      { QStringLiteral( "int" ), QStringLiteral( "str: as string representation of int, e.g. '1'" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterEnum>, false },
    { VlmProcessingParameterString::typeName(), "String", "A freeform string parameter.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterString>, false },
    { VlmProcessingParameterExpression::typeName(), "Expression", "An expression parameter, to add custom expressions based on layer fields.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterExpression>, false },
    { VlmProcessingParameterVectorLayer::typeName(), "Vector Layer", "A vector layer parameter, e.g. for algorithms which change layer styles, edit layers in place, or other operations which affect an entire layer.",
      { layerTypes, QStringLiteral( "str: layer name" ), QStringLiteral( "str: layer source" ), QStringLiteral( "VlmVectorLayer" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterVectorLayer>, false },
    { VlmProcessingParameterField::typeName(), "Field", "A vector field parameter, for selecting an existing field from a vector source.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterField>, false },
    { VlmProcessingParameterFeatureSource::typeName(), "Vector Features", "A vector feature parameter, e.g. for algorithms which operate on the features within a layer.",
      { layerTypes, QStringLiteral( "str: layer name" ), QStringLiteral( "str: layer source" ), QStringLiteral( "VlmProcessingFeatureSourceDefinition" ),
        QStringLiteral( "VlmVectorLayer" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterFeatureSource>, false },
    { VlmProcessingParameterBand::typeName(), "Raster Band", "A raster band parameter, for selecting an existing band from a raster source.",
      { QStringLiteral( "int" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterBand>, false },
    { VlmProcessingParameterFeatureSink::typeName(), "Feature Sink", "A feature sink destination parameter.",
      { QStringLiteral( "str: destination vector file, e.g. 'd:/test.shp'" ), QStringLiteral( "str: 'memory:' to store result in temporary memory layer" ),
        QStringLiteral( "VlmProcessingOutputLayerDefinition" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterFeatureSink>, true },
    { VlmProcessingParameterVectorDestination::typeName(), "Vector Destination", "A vector layer destination parameter.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProcessingOutputLayerDefinition" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterVectorDestination>, true },
    { VlmProcessingParameterRasterDestination::typeName(), "Raster Destination", "A raster layer destination parameter.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProcessingOutputLayerDefinition" ), QStringLiteral( "VlmProperty" ) },
      &make<VlmProcessingParameterRasterDestination>, true },
    { VlmProcessingParameterFileDestination::typeName(), "File Destination", "A generic file based destination parameter, for specifying the destination path for a file (non-map layer) created by the algorithm.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterFileDestination>, true },
    { VlmProcessingParameterFolderDestination::typeName(), "Folder Destination", "A folder destination parameter, for specifying the destination path for a folder created by the algorithm or used for creating new files within the algorithm.",
      { QStringLiteral( "str" ), QStringLiteral( "VlmProperty" ) }, &make<VlmProcessingParameterFolderDestination>, true },
  };

  // The list holds raw pointers and does not delete them when it is destroyed, so the objects
  // outlive this function.
  QList<VlmProcessingParameterType *> types;
  // One object is made per row, so the final size is known and the list need not grow in the loop.
  types.reserve( kinds.size() );
  for ( const Kind &kind : kinds )
  {
    // Destinations are a model's outputs, not inputs offered in the modeller.
    const ParameterFlags flags = kind.isDestination ? ParameterFlags() : ParameterFlags( ExposeToModeler );
    // The flags are passed explicitly, because the constructor's default would expose destinations
    // too. For example, the Boolean row has isDestination false and gets ExposeToModeler, while
    // the Feature Sink row has true and gets an empty flag set.
    types << new VlmProcessingBuiltinParameterType( kind.id, tr( kind.name ), tr( kind.description ), kind.pythonTypes, kind.factory, flags );
  }
  return types;
}
