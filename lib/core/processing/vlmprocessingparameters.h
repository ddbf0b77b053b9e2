/*
 * Describes the inputs and outputs that processing algorithms declare, and turns the raw values
 * given for them into usable objects. A definition describes one parameter and holds only its
 * default; the values for a run travel apart from it, as variants in a map. An algorithm passes a
 * definition and that map to the static evaluators, which work with a context to produce numbers,
 * layers, sources or sinks. Definitions can also check a value and convert themselves to script
 * text, Python code or a map, and kinds with fields of their own override the map conversions.
 * Definitions that depend on another parameter refer to it by name, not by pointer.
 */
#ifndef VLMPROCESSINGPARAMETERS_H
#define VLMPROCESSINGPARAMETERS_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QFlags>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cfloat>

#include "vlmcoordinatereferencesystem.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmpointxy.h"
#include "vlmprocessing.h"
#include "vlmproperty.h"
#include "vlmpropertydefinition.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"

// Forward declarations are enough here because these classes appear only as pointers, references
// or template arguments. Code that calls their members, or deletes an object of one of them, must
// include the class's own header first.
class VlmProcessingAlgorithm;
class VlmProcessingContext;
class VlmProcessingFeatureSource;
class VlmProcessingFeedback;
class VlmProcessingOutputDefinition;
class VlmProcessingProvider;
class VlmMapLayer;
// QPointer needs the complete class wherever it is converted from or to a plain pointer, so code
// that assigns or reads destinationProject must include the project header.
class VlmProject;
class VlmRasterLayer;
class VlmVectorLayer;

/**
 * The settings of a feature source input of an algorithm: the source (a static string or a
 * data-defined property) and whether only its selected features are used.
 */
class VELM_CORE_EXPORT VlmProcessingFeatureSourceDefinition
{
  public:
    //! A definition with a static string source.
    VlmProcessingFeatureSourceDefinition( const QString &source = QString(), bool selectedFeaturesOnly = false )
      : source( VlmProperty::fromValue( source ) )
      , selectedFeaturesOnly( selectedFeaturesOnly )
    {}

    //! A definition with a property source.
    VlmProcessingFeatureSourceDefinition( const VlmProperty &source, bool selectedFeaturesOnly = false )
      : source( source )
      , selectedFeaturesOnly( selectedFeaturesOnly )
    {}

    //! The source.
    VlmProperty source;

    //! Whether only the selected features of the source are used.
    bool selectedFeaturesOnly = false;

    // Both members take part: two definitions with the same source differ when one is limited to
    // the selected features. A member added to the class must be added here too, or definitions
    // that differ only in it will compare equal.
    bool operator==( const VlmProcessingFeatureSourceDefinition &other ) const
    {
      return source == other.source && selectedFeaturesOnly == other.selectedFeaturesOnly;
    }
    // Written as the negation of operator==, so the two operators cannot disagree and only the
    // other one needs a change when members are added.
    bool operator!=( const VlmProcessingFeatureSourceDefinition &other ) const { return !( *this == other ); }

    //! The definition as a variant.
    operator QVariant() const { return QVariant::fromValue( *this ); }
};

// Registers the type with Qt's meta-type system, which QVariant::fromValue() in the conversion
// operator needs. Registration requires a public default constructor, copy constructor and
// destructor; the default arguments of the string constructor supply the first. With the
// conversion operator, a definition can be assigned straight into a parameter map, and
// value<VlmProcessingFeatureSourceDefinition>() takes it out again.
Q_DECLARE_METATYPE( VlmProcessingFeatureSourceDefinition )

/**
 * The settings of a feature sink or output layer of an algorithm: the sink (a static string
 * or a property), the project into which the result is loaded after processing, a
 * destination name and creation options.
 *
 * The project is held by a guarded pointer: once the project is deleted it reads as null.
 */
class VELM_CORE_EXPORT VlmProcessingOutputLayerDefinition
{
  public:
    //! A definition with a static sink string.
    VlmProcessingOutputLayerDefinition( const QString &sink = QString(), VlmProject *destinationProject = nullptr );

    //! A definition with a property sink.
    VlmProcessingOutputLayerDefinition( const VlmProperty &sink, VlmProject *destinationProject = nullptr );

    //! The sink or layer.
    VlmProperty sink;

    //! The project the result is loaded into after processing, or null.
    QPointer<VlmProject> destinationProject;

    //! The destination name.
    QString destinationName;

    //! The creation options.
    QVariantMap createOptions;

    //! Saves the definition to a variant map.
    QVariant toVariant() const;

    //! Loads the definition from a variant map.
    bool loadVariant( const QVariantMap &map );

    //! The definition as a variant.
    operator QVariant() const { return QVariant::fromValue( *this ); }
};

// Needed for the conversion to QVariant, as for the feature source definition. A variant stores
// its own copy of the definition, so changing the original afterwards does not alter it, but both
// copies guard the same project and both read null once that project is deleted.
Q_DECLARE_METATYPE( VlmProcessingOutputLayerDefinition )

/**
 * Base class for the definition of processing parameters: their name, description,
 * default value, flags, metadata and dynamic-property settings, and the checks and
 * conversions of their values.
 */
class VELM_CORE_EXPORT VlmProcessingParameterDefinition : public VlmDeletionNotice
{
  public:
    //! Parameter flags.
    enum Flag
    {
      // Each flag is a separate bit so that they can be combined. Numbering starts at bit 1,
      // giving the values 2, 4, 8 and 16: a hidden, optional parameter has flags 4 | 8 = 12. A new
      // flag must take an unused bit.
      FlagAdvanced = 1 << 1,      //!< an advanced parameter, hidden by default
      FlagHidden = 1 << 2,        //!< a parameter hidden from users
      FlagOptional = 1 << 3,      //!< the parameter is optional
      FlagIsModelOutput = 1 << 4, //!< a destination that is the output of a model
    };
    // Makes Flags a QFlags<Flag>, a type-safe set whose default value is empty. That is why mFlags
    // needs no initialiser of its own.
    Q_DECLARE_FLAGS( Flags, Flag )

    //! Constructor for VlmProcessingParameterDefinition.
    VlmProcessingParameterDefinition( const QString &name, const QString &description = QString(),
                                      const QVariant &defaultValue = QVariant(), bool optional = false );
    // The clone() overrides rely on this memberwise copy. It also copies the algorithm pointer, so
    // a clone refers to the same algorithm as its source until that pointer is changed.
    VlmProcessingParameterDefinition( const VlmProcessingParameterDefinition &other ) = default;
    // Virtual because definitions are handled through base pointers, such as the result of
    // clone(). Deleting one through such a pointer must run the destructor of the actual kind.
    virtual ~VlmProcessingParameterDefinition() = default;

    //! A copy of the definition; the caller owns it.
    virtual VlmProcessingParameterDefinition *clone() const = 0;

    //! The unique type name of the parameter kind.
    virtual QString type() const = 0;

    //! Whether the parameter is the destination of a file or layer output.
    virtual bool isDestination() const { return false; }

    // The name is the identifier by which other definitions refer to this one. setName() changes
    // only this object: a definition that names it as its parent keeps the old string and must be
    // updated separately.
    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }
    QString description() const { return mDescription; }
    void setDescription( const QString &description ) { mDescription = description; }
    // The default is an invalid variant when none was given. setDefaultValue() stores what it gets
    // without calling checkValueIsAcceptable(), so a caller who needs an acceptable default has to
    // check it first.
    QVariant defaultValue() const { return mDefault; }
    void setDefaultValue( const QVariant &value ) { mDefault = value; }
    Flags flags() const { return mFlags; }
    // Replaces the whole set instead of adding to it. To hide an optional parameter, pass flags()
    // | FlagHidden, which gives 8 | 4 = 12; passing FlagHidden alone would give 4 and make the
    // parameter mandatory.
    void setFlags( Flags flags ) { mFlags = flags; }

    //! Whether \a input can be accepted; a context allows a stricter check.
    virtual bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const;

    //! \a value as text usable as an input value in a Python command, escaped.
    virtual QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const;

    //! The definition encoded as a line of a Python processing script.
    virtual QString asScriptCode() const;

    //! The Python code that builds this definition.
    virtual QString asPythonString() const;

    //! Saves the definition to a map.
    virtual QVariantMap toVariantMap() const;

    //! Restores the definition from a map.
    virtual bool fromVariantMap( const QVariantMap &map );

    // Chosen for const definitions. It returns a copy, so changes to the result do not reach the
    // definition.
    QVariantMap metadata() const { return mMetadata; }
    // Chosen for non-const definitions, even for plain reading. It refers to the stored map, so an
    // entry can be changed in place without setMetadata(); the reference must not be used after
    // the definition is destroyed.
    QVariantMap &metadata() { return mMetadata; }
    void setMetadata( const QVariantMap &metadata ) { mMetadata = metadata; }

    //! Names of other parameters on which this one depends.
    virtual QStringList dependsOnOtherParameters() const { return QStringList(); }

    //! The algorithm that owns the definition, or null.
    VlmProcessingAlgorithm *algorithm() const { return mAlgorithm; }

    //! The provider of the owning algorithm, or null.
    VlmProcessingProvider *provider() const;

    //! A formatted tooltip.
    virtual QString toolTip() const;

    // Tells whether the definition permits dynamic values. Whether a particular supplied value is
    // dynamic is a separate question, answered by VlmProcessingParameters::isDynamic() from the
    // parameter map.
    bool isDynamic() const { return mIsDynamic; }
    void setIsDynamic( bool dynamic ) { mIsDynamic = dynamic; }
    VlmPropertyDefinition dynamicPropertyDefinition() const { return mPropertyDefinition; }
    // Stored independently of the dynamic switch: setting a property definition does not make the
    // parameter dynamic, so setIsDynamic( true ) has to be called as well.
    void setDynamicPropertyDefinition( const VlmPropertyDefinition &definition ) { mPropertyDefinition = definition; }
    QString dynamicLayerParameterName() const { return mDynamicLayerParameterName; }
    // Holds the name of another parameter, not a layer name or pointer. The string is stored
    // unchecked, so it has to be kept in step when that parameter is renamed.
    void setDynamicLayerParameterName( const QString &name ) { mDynamicLayerParameterName = name; }

  protected:
    //! The Python text of a constructor argument list shared by most kinds.
    QString pythonFlagsSuffix() const;

    // These members are protected so that the kinds can read and write them directly when they
    // convert themselves to and from text and maps.
    QString mName;
    QString mDescription;
    QVariant mDefault;
    Flags mFlags;
    QVariantMap mMetadata;
    // A non-owning back pointer: the destructor does not delete it. Unlike the guarded project
    // pointer of an output layer definition, it does not become null by itself when the algorithm
    // is destroyed, so it must not be used beyond the algorithm's life.
    VlmProcessingAlgorithm *mAlgorithm = nullptr;
    bool mIsDynamic = false;
    VlmPropertyDefinition mPropertyDefinition;
    QString mDynamicLayerParameterName;

    // There is no public setter for mAlgorithm, so the algorithm class needs this access to record
    // itself as the owner. Friendship is not inherited and does not reach members that derived
    // classes declare.
    friend class VlmProcessingAlgorithm;
};

// Lets two plain flags be joined with | into a Flags value. Without it the result would be an int,
// which does not convert implicitly to Flags, so setFlags( FlagHidden | FlagOptional ) would not
// compile. It must stand outside the class.
Q_DECLARE_OPERATORS_FOR_FLAGS( VlmProcessingParameterDefinition::Flags )

typedef QList<const VlmProcessingParameterDefinition *> VlmProcessingParameterDefinitions;

//! Helpers shared by parameter kinds whose input is restricted to some data types.
class VELM_CORE_EXPORT VlmProcessingParameterLimitedDataTypes
{
  public:
    // Not derived from the parameter definition class: kinds inherit from both. Code that holds
    // only a definition pointer therefore needs a dynamic_cast to reach the data types, and since
    // the two bases lie at different addresses, a reinterpreting cast would give a wrong pointer.
    VlmProcessingParameterLimitedDataTypes( const QList<int> &types = QList<int>() )
      : mDataTypes( types )
    {}
    // Allows a parameter to be deleted correctly through a pointer to this second base as well.
    virtual ~VlmProcessingParameterLimitedDataTypes() = default;

    //! The accepted data types (VlmProcessing::SourceType values); empty accepts all vector types.
    QList<int> dataTypes() const { return mDataTypes; }
    // Replaces the complete list. Passing an empty list removes the restriction to particular
    // vector types; it does not mean that nothing is accepted.
    void setDataTypes( const QList<int> &types ) { mDataTypes = types; }

  protected:
    // Stored as plain integers, so the compiler does not check that an entry is a valid source
    // type. The definition base class has no knowledge of this list, so each kind that inherits it
    // must save and restore it itself.
    QList<int> mDataTypes;
};

//! A boolean parameter.
class VELM_CORE_EXPORT VlmProcessingParameterBoolean : public VlmProcessingParameterDefinition
{
  public:
    // The optional flag comes last, after the default value. To make the parameter optional
    // without a default, an invalid QVariant() has to be passed in third place.
    VlmProcessingParameterBoolean( const QString &name, const QString &description = QString(),
                                   const QVariant &defaultValue = QVariant(), bool optional = false );
    // Gives the type string without needing an object, while the virtual type() gives it through a
    // base pointer. As type() returns this result, the string is defined in one place for each
    // kind.
    static QString typeName() { return QStringLiteral( "boolean" ); }
    // Copies through the copy constructor, so members with value semantics are carried over
    // without further code. A subclass must override this again; otherwise its clones are plain
    // objects of this class and lose everything the subclass added.
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterBoolean( *this ); }
    QString type() const override { return typeName(); }
    // Only the text conversions are specialised here. The value check comes from the base class,
    // and as the kind has no fields of its own, the base class map conversions cover it as well.
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    // The reverse of asScriptCode(). The name, description and optional state arrive already
    // separated from the script line, with the text in definition as the remaining input.
    static VlmProcessingParameterBoolean *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A coordinate reference system parameter.
class VELM_CORE_EXPORT VlmProcessingParameterCrs : public VlmProcessingParameterDefinition
{
  public:
    // This kind adds no fields, so saving and restoring it is left to the base class. Algorithms
    // read its value through parameterAsCrs().
    VlmProcessingParameterCrs( const QString &name, const QString &description = QString(),
                               const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "crs" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterCrs( *this ); }
    QString type() const override { return typeName(); }
    // The context may be null, so an implementation has to work without one. Default arguments of
    // virtual functions are taken from the static type of the pointer, not the actual object;
    // repeating the same nullptr in each override keeps calls alike whichever type they go
    // through.
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    static VlmProcessingParameterCrs *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A map layer parameter.
class VELM_CORE_EXPORT VlmProcessingParameterMapLayer : public VlmProcessingParameterDefinition
{
  public:
    // Takes no list of accepted data types, unlike the vector layer kind. Its value is read
    // through parameterAsLayer(), which returns the general layer class, so callers that need a
    // vector or raster layer must cast or use the specific evaluators.
    VlmProcessingParameterMapLayer( const QString &name, const QString &description = QString(),
                                    const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "layer" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterMapLayer( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    static VlmProcessingParameterMapLayer *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A rectangular extent parameter.
class VELM_CORE_EXPORT VlmProcessingParameterExtent : public VlmProcessingParameterDefinition
{
  public:
    // The value is read as a rectangle through parameterAsExtent(). The rectangle comes back on
    // its own; the reference system of the extent is asked for separately through
    // parameterAsExtentCrs().
    VlmProcessingParameterExtent( const QString &name, const QString &description = QString(),
                                  const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "extent" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterExtent( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    static VlmProcessingParameterExtent *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A point parameter.
class VELM_CORE_EXPORT VlmProcessingParameterPoint : public VlmProcessingParameterDefinition
{
  public:
    // Works like the extent kind: parameterAsPoint() returns the coordinates, and
    // parameterAsPointCrs() is asked separately for the reference system.
    VlmProcessingParameterPoint( const QString &name, const QString &description = QString(),
                                 const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "point" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterPoint( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    static VlmProcessingParameterPoint *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! An input file or folder parameter.
class VELM_CORE_EXPORT VlmProcessingParameterFile : public VlmProcessingParameterDefinition
{
  public:
    //! What the parameter selects.
    enum Behavior
    {
      // Both cases share one class and one type name, so code that finds the type "file" still has
      // to look at behavior() before it treats the value as a file.
      File = 0,   //!< a file
      Folder = 1, //!< a folder
    };
    // Behaviour and extension come before the default value, unlike in the simpler kinds. The
    // default value is therefore the fifth argument and the optional flag the sixth.
    VlmProcessingParameterFile( const QString &name, const QString &description = QString(), Behavior behavior = File,
                                const QString &extension = QString(), const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "file" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterFile( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    Behavior behavior() const { return mBehavior; }
    // Changes the behaviour only. An extension set earlier stays stored when the parameter is
    // switched to a folder.
    void setBehavior( Behavior behavior ) { mBehavior = behavior; }
    QString extension() const { return mExtension; }
    void setExtension( const QString &extension ) { mExtension = extension; }
    // Overridden because the base class does not know the behaviour or the extension. A field
    // added to this kind must be written here and read in fromVariantMap(), or it is lost when a
    // definition is saved and restored.
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    // Has an additional behaviour argument, because one class serves both files and folders. A
    // caller that parses a folder parameter must pass Folder; leaving the argument out gives File.
    static VlmProcessingParameterFile *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition, Behavior behavior = File );

  private:
    Behavior mBehavior = File;
    QString mExtension;
};

//! A table (matrix) parameter.
class VELM_CORE_EXPORT VlmProcessingParameterMatrix : public VlmProcessingParameterDefinition
{
  public:
    // The row count and the fixed-rows switch come before the headers. With the defaults, a table
    // is described with 3 rows, a row count that is not fixed, and no headers.
    VlmProcessingParameterMatrix( const QString &name, const QString &description = QString(), int numberRows = 3,
                                  bool hasFixedNumberRows = false, const QStringList &headers = QStringList(),
                                  const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "matrix" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterMatrix( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asPythonString() const override;
    QStringList headers() const { return mHeaders; }
    void setHeaders( const QStringList &headers ) { mHeaders = headers; }
    int numberRows() const { return mNumberRows; }
    // Stores the number as given, without a range check, so the caller must supply a sensible
    // count. It does not touch the fixed-rows switch: a row count is a binding number only when
    // that switch is also on.
    void setNumberRows( int rows ) { mNumberRows = rows; }
    bool hasFixedNumberRows() const { return mFixedNumberRows; }
    void setHasFixedNumberRows( bool fixedNumberRows ) { mFixedNumberRows = fixedNumberRows; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterMatrix *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    // The headers are kept as a list of texts, independent of the row settings; setting them
    // changes neither the row count nor the stored default value.
    QStringList mHeaders;
    int mNumberRows = 3;
    bool mFixedNumberRows = false;
};

//! A parameter of several layers.
class VELM_CORE_EXPORT VlmProcessingParameterMultipleLayers : public VlmProcessingParameterDefinition
{
  public:
    // The layer type is a single source type, not a list as in the kinds with limited data types.
    // The minimum number of inputs is not a constructor argument and has to be set afterwards.
    VlmProcessingParameterMultipleLayers( const QString &name, const QString &description = QString(),
                                          VlmProcessing::SourceType layerType = VlmProcessing::TypeVectorAnyGeometry,
                                          const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "multilayer" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterMultipleLayers( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    VlmProcessing::SourceType layerType() const { return mLayerType; }
    // Affects later checks and conversions only. A default value that was already stored is not
    // checked again against the new type.
    void setLayerType( VlmProcessing::SourceType type ) { mLayerType = type; }
    int minimumNumberInputs() const { return mMinimumNumberInputs; }
    // Stores the number without a check. It is separate from the optional flag, so changing the
    // minimum does not alter flags().
    void setMinimumNumberInputs( int minimum ) { mMinimumNumberInputs = minimum; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterMultipleLayers *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    VlmProcessing::SourceType mLayerType = VlmProcessing::TypeVectorAnyGeometry;
    // Zero until setMinimumNumberInputs() is called, which places no lower limit on the number of
    // layers.
    int mMinimumNumberInputs = 0;
};

//! A numeric parameter.
class VELM_CORE_EXPORT VlmProcessingParameterNumber : public VlmProcessingParameterDefinition
{
  public:
    //! The numeric type of the parameter.
    enum Type
    {
      // The range kind uses this enumeration too, so a change to its values affects both classes.
      Integer = 0, //!< integer values
      Double = 1,  //!< double values
    };
    // Explicit, so a string is not silently turned into a number parameter. The limits come last:
    // to set a minimum, the type, default value and optional flag must be given too, as in ( name,
    // description, Double, 0.5, false, 0.0 ).
    explicit VlmProcessingParameterNumber( const QString &name, const QString &description = QString(), Type type = Integer,
                                           const QVariant &defaultValue = QVariant(), bool optional = false,
                                           double minValue = -DBL_MAX + 1, double maxValue = DBL_MAX );
    static QString typeName() { return QStringLiteral( "number" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterNumber( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    // Number is the only kind here that replaces the general tooltip, and the distance kind
    // inherits this version.
    QString toolTip() const override;
    QString asPythonString() const override;
    double minimum() const { return mMin; }
    // Each limit is stored without being compared with the other or with the default value. The
    // caller must keep the minimum at or below the maximum, since no value can satisfy limits that
    // are the wrong way round.
    void setMinimum( double minimum ) { mMin = minimum; }
    double maximum() const { return mMax; }
    void setMaximum( double maximum ) { mMax = maximum; }
    Type dataType() const { return mDataType; }
    void setDataType( Type type ) { mDataType = type; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    QString asScriptCode() const override;
    static VlmProcessingParameterNumber *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    // The limits are doubles for integer parameters too; a double represents each 32-bit integer
    // exactly. The sum -DBL_MAX + 1 rounds back to -DBL_MAX, because neighbouring doubles of that
    // size lie about 2e292 apart, so the default admits the whole finite range. DBL_MIN would not
    // do here: it is a tiny positive number.
    double mMin = -DBL_MAX + 1;
    double mMax = DBL_MAX;
    Type mDataType = Integer;
};

//! A distance parameter, in the units of a parent parameter's reference system.
class VELM_CORE_EXPORT VlmProcessingParameterDistance : public VlmProcessingParameterNumber
{
  public:
    // The order differs from the number constructor: there is no type argument, the default value
    // is third and the parent name fourth. Arguments must not be copied over position by position
    // when a number parameter is changed into a distance.
    explicit VlmProcessingParameterDistance( const QString &name, const QString &description = QString(),
        const QVariant &defaultValue = QVariant(), const QString &parentParameterName = QString(), bool optional = false,
        double minValue = -DBL_MAX + 1, double maxValue = DBL_MAX );
    static QString typeName() { return QStringLiteral( "distance" ); }
    // Needed although the number class already has a clone(): the inherited one would create a
    // plain number parameter and drop the parent name and unit. The narrower return type is
    // allowed for an override and saves callers a cast.
    VlmProcessingParameterDistance *clone() const override { return new VlmProcessingParameterDistance( *this ); }
    // Without this override a distance would report itself as "number". A cast to the number class
    // succeeds for distances as well, so code that must tell the two apart should compare type()
    // or cast to the distance class first.
    QString type() const override { return typeName(); }
    // A distance refers to a parent parameter for its reference system, so it replaces the base
    // version, which returns an empty list.
    QStringList dependsOnOtherParameters() const override;
    QString asPythonString() const override;
    QString parentParameterName() const { return mParentParameterName; }
    void setParentParameterName( const QString &name ) { mParentParameterName = name; }
    VlmUnitTypes::DistanceUnit defaultUnit() const { return mDefaultUnit; }
    // The unit is only a label held beside the numbers: setting it does not convert the default
    // value, the minimum or the maximum.
    void setDefaultUnit( VlmUnitTypes::DistanceUnit unit ) { mDefaultUnit = unit; }
    QString asScriptCode() const override;
    // Covers the fields added here, while the limits and data type belong to the number class.
    // Both levels must be saved and restored for a distance to survive the round trip.
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterDistance *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    QString mParentParameterName;
    // Stays unknown until setDefaultUnit() is called, as no constructor argument sets it. Code
    // that converts units has to handle the unknown case.
    VlmUnitTypes::DistanceUnit mDefaultUnit = VlmUnitTypes::DistanceUnknownUnit;
};

//! A numeric range parameter.
class VELM_CORE_EXPORT VlmProcessingParameterRange : public VlmProcessingParameterDefinition
{
  public:
    // Uses the number kind's type enumeration but does not derive from that class, so it has no
    // minimum or maximum, and a cast to the number class fails.
    VlmProcessingParameterRange( const QString &name, const QString &description = QString(),
                                 VlmProcessingParameterNumber::Type type = VlmProcessingParameterNumber::Integer,
                                 const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "range" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterRange( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asPythonString() const override;
    VlmProcessingParameterNumber::Type dataType() const { return mDataType; }
    // Changes how the range is described, not what is returned: parameterAsRange() gives a list of
    // doubles for integer ranges too.
    void setDataType( VlmProcessingParameterNumber::Type dataType ) { mDataType = dataType; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterRange *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    VlmProcessingParameterNumber::Type mDataType = VlmProcessingParameterNumber::Integer;
};

//! A raster layer parameter.
class VELM_CORE_EXPORT VlmProcessingParameterRasterLayer : public VlmProcessingParameterDefinition
{
  public:
    // Separate from the general layer kind, with its own type name. The value is read through
    // parameterAsRasterLayer(), which returns the raster class directly.
    VlmProcessingParameterRasterLayer( const QString &name, const QString &description = QString(),
                                       const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "raster" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterRasterLayer( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    static VlmProcessingParameterRasterLayer *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! An enumeration parameter: one or several of a list of options.
class VELM_CORE_EXPORT VlmProcessingParameterEnum : public VlmProcessingParameterDefinition
{
  public:
    // The options and the multiple switch come before the default value, so the fourth argument is
    // allowMultiple here, while in the simpler kinds it is the optional flag.
    VlmProcessingParameterEnum( const QString &name, const QString &description = QString(), const QStringList &options = QStringList(),
                                bool allowMultiple = false, const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "enum" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterEnum( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    QStringList options() const { return mOptions; }
    // Replaces the whole list without adapting the stored default. When options are removed or
    // moved, the default must be reviewed by the caller.
    void setOptions( const QStringList &options ) { mOptions = options; }
    bool allowMultiple() const { return mAllowMultiple; }
    // Decides which evaluator suits the parameter: parameterAsEnum() returns one integer,
    // parameterAsEnums() a list. An algorithm that reads only the first cannot receive several
    // choices.
    void setAllowMultiple( bool allowMultiple ) { mAllowMultiple = allowMultiple; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterEnum *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    // Algorithms receive the choice as integers, not as these texts, so code that needs the
    // wording has to look it up in this list.
    QStringList mOptions;
    bool mAllowMultiple = false;
};

//! A string parameter.
class VELM_CORE_EXPORT VlmProcessingParameterString : public VlmProcessingParameterDefinition
{
  public:
    // Two booleans follow the default value, multiLine before optional. A call such as ( name,
    // description, value, true ) makes the text multi-line and leaves the parameter mandatory;
    // making it optional takes false, true.
    VlmProcessingParameterString( const QString &name, const QString &description = QString(), const QVariant &defaultValue = QVariant(),
                                  bool multiLine = false, bool optional = false );
    static QString typeName() { return QStringLiteral( "string" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterString( *this ); }
    QString type() const override { return typeName(); }
    // The kind does not override the value check, so the general check of the base class applies.
    // The text is specialised here because a string has to be escaped before it can stand in
    // Python code.
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    bool multiLine() const { return mMultiLine; }
    void setMultiLine( bool multiLine ) { mMultiLine = multiLine; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterString *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    // Only describes how the text may be entered or shown; changing it leaves the stored default
    // value as it is, including line breaks.
    bool mMultiLine = false;
};

//! An expression parameter.
class VELM_CORE_EXPORT VlmProcessingParameterExpression : public VlmProcessingParameterDefinition
{
  public:
    // The fourth argument is the name of the parent layer parameter, not a layer. It may be left
    // empty, for an expression that is not tied to a layer parameter.
    VlmProcessingParameterExpression( const QString &name, const QString &description = QString(), const QVariant &defaultValue = QVariant(),
                                      const QString &parentLayerParameterName = QString(), bool optional = false );
    static QString typeName() { return QStringLiteral( "expression" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterExpression( *this ); }
    QString type() const override { return typeName(); }
    // An expression value is handled as text and uses the general value check of the base class.
    // Algorithms fetch it through parameterAsExpression().
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    // Reports the dependency on the parent layer parameter, so that callers can find it through
    // the base class without knowing this kind.
    QStringList dependsOnOtherParameters() const override;
    QString asPythonString() const override;
    QString parentLayerParameterName() const { return mParentLayerParameterName; }
    // The name is stored without a check that such a parameter exists, so it has to be kept equal
    // to the name of the layer parameter.
    void setParentLayerParameterName( const QString &parentLayerParameterName ) { mParentLayerParameterName = parentLayerParameterName; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterExpression *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    QString mParentLayerParameterName;
};

//! A vector layer parameter (a layer, not a feature source).
class VELM_CORE_EXPORT VlmProcessingParameterVectorLayer : public VlmProcessingParameterDefinition, public VlmProcessingParameterLimitedDataTypes
{
  public:
    // The accepted types are the third argument and come before the default value. The list goes
    // to the second base class, the rest to the definition base.
    VlmProcessingParameterVectorLayer( const QString &name, const QString &description = QString(), const QList<int> &types = QList<int>(),
                                       const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "vector" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterVectorLayer( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asPythonString() const override;
    // The data types live in the second base class, which has no map conversion, so this kind has
    // to write them here and read them back in fromVariantMap().
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterVectorLayer *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A field parameter: one or several fields of a parent layer.
class VELM_CORE_EXPORT VlmProcessingParameterField : public VlmProcessingParameterDefinition
{
  public:
    //! The field types accepted.
    enum DataType
    {
      // Any is -1 while zero means numeric fields, so a zero must not be used for "no
      // restriction". An invalid variant converted with toInt() gives 0 and would thus select
      // Numeric, not Any.
      Any = -1,     //!< any field type
      Numeric = 0,  //!< numeric fields
      String = 1,   //!< string fields
      DateTime = 2, //!< date, time and date-time fields
    };
    // The last two arguments are allowMultiple and then optional. The band parameter takes the
    // same two booleans in the opposite order, and the compiler cannot detect a mix-up.
    VlmProcessingParameterField( const QString &name, const QString &description = QString(), const QVariant &defaultValue = QVariant(),
                                 const QString &parentLayerParameterName = QString(), DataType type = Any,
                                 bool allowMultiple = false, bool optional = false );
    static QString typeName() { return QStringLiteral( "field" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterField( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    // The fields on offer come from the parent layer, so this parameter can be resolved only after
    // that one is known.
    QStringList dependsOnOtherParameters() const override;
    QString parentLayerParameterName() const { return mParentLayerParameterName; }
    void setParentLayerParameterName( const QString &parentLayerParameterName ) { mParentLayerParameterName = parentLayerParameterName; }
    DataType dataType() const { return mDataType; }
    // Limits which fields are accepted later. A default field name that is already stored is not
    // checked again.
    void setDataType( DataType type ) { mDataType = type; }
    bool allowMultiple() const { return mAllowMultiple; }
    // parameterAsFields() returns a list in either case, so an algorithm that expects one field
    // still reads it from a list and must allow for an empty one.
    void setAllowMultiple( bool allowMultiple ) { mAllowMultiple = allowMultiple; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterField *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    QString mParentLayerParameterName;
    DataType mDataType = Any;
    bool mAllowMultiple = false;
};

//! A feature source input parameter.
class VELM_CORE_EXPORT VlmProcessingParameterFeatureSource : public VlmProcessingParameterDefinition, public VlmProcessingParameterLimitedDataTypes
{
  public:
    // Unlike the vector layer kind, this one stands for a source of features, so its value can be
    // a feature source definition that limits the input to selected features. It is read through
    // parameterAsSource().
    VlmProcessingParameterFeatureSource( const QString &name, const QString &description = QString(), const QList<int> &types = QList<int>(),
                                         const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "source" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterFeatureSource( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    // As in the vector layer kind, the data types come from the second base class and must be
    // saved and restored here.
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterFeatureSource *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! The base of parameters that are the destination of a file or layer output.
class VELM_CORE_EXPORT VlmProcessingDestinationParameter : public VlmProcessingParameterDefinition
{
  public:
    // The class stays abstract: the concrete kinds supply clone(), type(), the output definition
    // and the default extension. Of the two trailing booleans, optional comes before
    // createByDefault.
    VlmProcessingDestinationParameter( const QString &name, const QString &description = QString(), const QVariant &defaultValue = QVariant(),
                                       bool optional = false, bool createByDefault = true );
    // Lets code that holds only a base pointer tell outputs from inputs without a cast.
    bool isDestination() const override { return true; }
    // Holds the part of the map conversion that destinations have in common. Derived kinds with
    // fields of their own override it again and must keep these common entries.
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    QString asPythonString() const override;

    //! The output definition that matches this destination; the caller owns it.
    virtual VlmProcessingOutputDefinition *toOutputDefinition() const = 0;

    bool supportsNonFileBasedOutput() const { return mSupportsNonFileBasedOutputs; }
    // Not a constructor argument, so a destination that can only write to files has to call this
    // with false after construction.
    void setSupportsNonFileBasedOutput( bool supportsNonFileBasedOutput ) { mSupportsNonFileBasedOutputs = supportsNonFileBasedOutput; }

    //! The default file extension of the destination.
    virtual QString defaultFileExtension() const = 0;

    //! A new temporary destination (a path in the processing temporary folder).
    virtual QString generateTemporaryDestination() const;

    //! Whether the destination is created when the user leaves the parameter untouched.
    bool createByDefault() const { return mCreateByDefault; }
    // Independent of the optional flag: an optional output may still be created by default, and
    // changing one does not change the other.
    void setCreateByDefault( bool createByDefault ) { mCreateByDefault = createByDefault; }

    //! The provider the parameter's algorithm was first declared by, or null.
    VlmProcessingProvider *originalProvider() const { return mOriginalProvider; }

  protected:
    // A non-owning pointer without a public setter. Like the algorithm pointer, it is copied by
    // clone() and is not reset when the provider is destroyed.
    VlmProcessingProvider *mOriginalProvider = nullptr;
    bool mSupportsNonFileBasedOutputs = true;
    bool mCreateByDefault = true;

    // Repeated although the base class has the same declaration: that one does not give access to
    // members declared in this class, such as mOriginalProvider.
    friend class VlmProcessingAlgorithm;
};

//! The destination sink of the features that an algorithm creates.
class VELM_CORE_EXPORT VlmProcessingParameterFeatureSink : public VlmProcessingDestinationParameter
{
  public:
    // The data type comes before the default value, followed by optional and createByDefault.
    // Leaving all of these out describes a mandatory sink for any vector geometry that is created
    // by default.
    VlmProcessingParameterFeatureSink( const QString &name, const QString &description = QString(),
                                       VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry,
                                       const QVariant &defaultValue = QVariant(), bool optional = false, bool createByDefault = true );
    static QString typeName() { return QStringLiteral( "sink" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterFeatureSink( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    // Creates a new object that the caller must delete. The result is an output definition, a
    // separate class and not a parameter, so later changes to this sink do not pass to it through
    // this interface.
    VlmProcessingOutputDefinition *toOutputDefinition() const override;
    QString defaultFileExtension() const override;
    // The only destination here that replaces the general temporary path, since a sink does not
    // have to be a file. Callers should therefore not assume that the result is a path.
    QString generateTemporaryDestination() const override;
    // Virtual so that a subclass can narrow or extend the list. Such a subclass must also override
    // clone(), or its copies fall back to this version.
    virtual QStringList supportedOutputVectorLayerExtensions() const;
    VlmProcessing::SourceType dataType() const { return mDataType; }
    bool hasGeometry() const;
    // Only changes the declared type. It does not convert anything already written, so it has to
    // be set before the sink is created.
    void setDataType( VlmProcessing::SourceType type ) { mDataType = type; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterFeatureSink *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    VlmProcessing::SourceType mDataType = VlmProcessing::TypeVectorAnyGeometry;
};

//! The destination path of a vector layer that an algorithm creates.
class VELM_CORE_EXPORT VlmProcessingParameterVectorDestination : public VlmProcessingDestinationParameter
{
  public:
    // Has the same arguments as the feature sink but is a different class, and neither derives
    // from the other. Code that handles both must test for each; the difference is that the
    // algorithm receives a destination here, not an open sink.
    VlmProcessingParameterVectorDestination( const QString &name, const QString &description = QString(),
        VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry,
        const QVariant &defaultValue = QVariant(), bool optional = false, bool createByDefault = true );
    static QString typeName() { return QStringLiteral( "vectorDestination" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterVectorDestination( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    VlmProcessingOutputDefinition *toOutputDefinition() const override;
    QString defaultFileExtension() const override;
    // Declared separately from the feature sink function of the same name, as the two classes
    // share no base that declares it. Overriding one has no effect on the other.
    virtual QStringList supportedOutputVectorLayerExtensions() const;
    VlmProcessing::SourceType dataType() const { return mDataType; }
    bool hasGeometry() const;
    void setDataType( VlmProcessing::SourceType type ) { mDataType = type; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterVectorDestination *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    VlmProcessing::SourceType mDataType = VlmProcessing::TypeVectorAnyGeometry;
};

//! The destination path of a raster layer that an algorithm creates.
class VELM_CORE_EXPORT VlmProcessingParameterRasterDestination : public VlmProcessingDestinationParameter
{
  public:
    // Needs no data type, so the default value follows the description directly. With no fields of
    // its own, the kind uses the map conversions of the destination base class.
    VlmProcessingParameterRasterDestination( const QString &name, const QString &description = QString(),
        const QVariant &defaultValue = QVariant(), bool optional = false, bool createByDefault = true );
    static QString typeName() { return QStringLiteral( "rasterDestination" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterRasterDestination( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    VlmProcessingOutputDefinition *toOutputDefinition() const override;
    QString defaultFileExtension() const override;
    // Has its own name, different from the vector function, so code that handles destinations of
    // several kinds has to choose the call by the actual class.
    virtual QStringList supportedOutputRasterLayerExtensions() const;
    static VlmProcessingParameterRasterDestination *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! The destination path of a file (not a map layer) that an algorithm creates.
class VELM_CORE_EXPORT VlmProcessingParameterFileDestination : public VlmProcessingDestinationParameter
{
  public:
    // The file filter is the third argument, before the default value. Both arguments accept a
    // string, so leaving out the filter compiles but turns the intended default path into a
    // filter.
    VlmProcessingParameterFileDestination( const QString &name, const QString &description = QString(), const QString &fileFilter = QString(),
                                           const QVariant &defaultValue = QVariant(), bool optional = false, bool createByDefault = true );
    static QString typeName() { return QStringLiteral( "fileDestination" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterFileDestination( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    VlmProcessingOutputDefinition *toOutputDefinition() const override;
    QString defaultFileExtension() const override;
    QString fileFilter() const { return mFileFilter; }
    // Stores the text as given, without checking its form. An existing default path is not adapted
    // to the new filter.
    void setFileFilter( const QString &filter ) { mFileFilter = filter; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterFileDestination *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    QString mFileFilter;
};

//! The path of a folder that an algorithm creates or writes new files into.
class VELM_CORE_EXPORT VlmProcessingParameterFolderDestination : public VlmProcessingDestinationParameter
{
  public:
    // Offers no createByDefault argument, unlike the other destinations; setCreateByDefault() is
    // still available afterwards.
    VlmProcessingParameterFolderDestination( const QString &name, const QString &description = QString(),
        const QVariant &defaultValue = QVariant(), bool optional = false );
    static QString typeName() { return QStringLiteral( "folderDestination" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterFolderDestination( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    VlmProcessingOutputDefinition *toOutputDefinition() const override;
    // A folder has no extension, but the function is pure virtual in the base class and must be
    // supplied. Callers that build a file name have to handle the empty string and should not
    // append a dot without checking.
    QString defaultFileExtension() const override { return QString(); }
    static VlmProcessingParameterFolderDestination *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );
};

//! A raster band parameter: one or several bands of a parent raster layer.
class VELM_CORE_EXPORT VlmProcessingParameterBand : public VlmProcessingParameterDefinition
{
  public:
    // Here optional comes before allowMultiple, the reverse of the field parameter. Passing false,
    // true gives a mandatory parameter that allows several bands; the same pair given to a field
    // parameter would make it a single, optional field.
    VlmProcessingParameterBand( const QString &name, const QString &description = QString(), const QVariant &defaultValue = QVariant(),
                                const QString &parentLayerParameterName = QString(), bool optional = false, bool allowMultiple = false );
    static QString typeName() { return QStringLiteral( "band" ); }
    VlmProcessingParameterDefinition *clone() const override { return new VlmProcessingParameterBand( *this ); }
    QString type() const override { return typeName(); }
    bool checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context = nullptr ) const override;
    QString valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const override;
    QString asScriptCode() const override;
    QString asPythonString() const override;
    // The bands belong to a raster layer given by another parameter, which therefore has to be
    // resolved before this one.
    QStringList dependsOnOtherParameters() const override;
    QString parentLayerParameterName() const { return mParentLayerParameterName; }
    void setParentLayerParameterName( const QString &parentLayerParameterName ) { mParentLayerParameterName = parentLayerParameterName; }
    bool allowMultiple() const { return mAllowMultiple; }
    // Does not alter a stored default. An algorithm that allows several bands should read a list
    // instead of a single integer.
    void setAllowMultiple( bool allowMultiple ) { mAllowMultiple = allowMultiple; }
    QVariantMap toVariantMap() const override;
    bool fromVariantMap( const QVariantMap &map ) override;
    static VlmProcessingParameterBand *fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition );

  private:
    QString mParentLayerParameterName;
    bool mAllowMultiple = false;
};

/**
 * Static functions that evaluate parameter values (from a parameter map or a single value)
 * into the objects algorithms work with.
 */
class VELM_CORE_EXPORT VlmProcessingParameters
{
  public:
    //! Whether \a input is a dynamic value: a property that is not a static value.
    static bool isDynamic( const QVariantMap &parameters, const QString &name );

    // Most evaluators come in two forms: one takes the whole parameter map, the other a single
    // value. The argument type decides which is called, so a value that is itself a QVariantMap
    // selects the map form; it must be wrapped in a QVariant first to be treated as a value.
    static QString parameterAsString( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QString parameterAsString( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QString parameterAsExpression( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QString parameterAsExpression( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    // The numeric evaluators have no argument that reports success, so a caller who must tell a
    // bad input from a real number should use checkValueIsAcceptable() beforehand.
    static double parameterAsDouble( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static double parameterAsDouble( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static int parameterAsInt( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static int parameterAsInt( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    // The list form of parameterAsInt(), for parameters that allow several numbers. Callers must
    // be ready for an empty list before they read the first entry.
    static QList<int> parameterAsInts( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QList<int> parameterAsInts( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static int parameterAsEnum( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static int parameterAsEnum( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QList<int> parameterAsEnums( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QList<int> parameterAsEnums( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static bool parameterAsBool( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static bool parameterAsBool( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QString parameterAsFile( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QString parameterAsFile( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QVariantList parameterAsMatrix( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QVariantList parameterAsMatrix( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    // Returns a list and not a pair, so the caller should check that it has two entries before
    // reading both ends.
    static QList<double> parameterAsRange( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QList<double> parameterAsRange( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QStringList parameterAsFields( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QStringList parameterAsFields( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );

    // The returned pointer can be null when no layer results, so it has to be tested before use.
    // The specific forms below save the caller a cast to the raster or vector class.
    static VlmMapLayer *parameterAsLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static VlmMapLayer *parameterAsLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static VlmRasterLayer *parameterAsRasterLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static VlmRasterLayer *parameterAsRasterLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static VlmVectorLayer *parameterAsVectorLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static VlmVectorLayer *parameterAsVectorLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QList<VlmMapLayer *> parameterAsLayerList( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QList<VlmMapLayer *> parameterAsLayerList( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );

    //! A new feature source; the caller owns it. Null when no source results.
    static VlmProcessingFeatureSource *parameterAsSource( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    // As with the map form, the caller owns the result and has to test for null. The class is only
    // declared here, and its header must be included before the object is deleted, as deleting an
    // incomplete type does not run its destructor properly.
    static VlmProcessingFeatureSource *parameterAsSource( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );

    //! A new feature sink and its destination identifier; the caller owns the sink. Throws VlmProcessingException.
    static VlmFeatureSink *parameterAsSink( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
                                            const VlmFields &fields, VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
                                            VlmProcessingContext &context, QString &destinationIdentifier,
                                            VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() );
    // The fields, geometry type and reference system describe the features to be written. The
    // destination identifier is an output argument: the caller passes a string variable and reads
    // it after the call. Ownership and exceptions are as in the map form.
    static VlmFeatureSink *parameterAsSink( const VlmProcessingParameterDefinition *definition, const QVariant &value,
                                            const VlmFields &fields, VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
                                            VlmProcessingContext &context, QString &destinationIdentifier,
                                            VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() );
    // Returns text that identifies the destination, not a layer object; the algorithm itself has
    // to create the layer there.
    static QString parameterAsOutputLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QString parameterAsOutputLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    static QString parameterAsFileOutput( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static QString parameterAsFileOutput( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    // Exists only in the map form. The feedback object is optional and comes after the preferred
    // format, so a caller who wants to pass one must also state the format, even to keep "shp".
    static QString parameterAsCompatibleSourceLayerPath( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
        VlmProcessingContext &context, const QStringList &compatibleFormats, const QString &preferredFormat = QStringLiteral( "shp" ),
        VlmProcessingFeedback *feedback = nullptr );

    static VlmCoordinateReferenceSystem parameterAsCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static VlmCoordinateReferenceSystem parameterAsCrs( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
    // The reference system argument may be left out, and a default-constructed one is then passed.
    // A caller who needs the rectangle in a particular system has to name that system.
    static VlmRectangle parameterAsExtent( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context,
                                           const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    static VlmRectangle parameterAsExtent( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context,
                                           const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    // Returns a geometry instead of a rectangle, which can also hold a shape whose sides are not
    // parallel to the axes, such as an extent transformed to another system. Only the map form
    // exists.
    static VlmGeometry parameterAsExtentGeometry( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context,
        const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    static VlmCoordinateReferenceSystem parameterAsExtentCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );
    static VlmPointXY parameterAsPoint( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context,
                                        const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    static VlmPointXY parameterAsPoint( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context,
                                        const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    // Like the extent counterpart, it takes the whole map only; a caller with a single value has
    // to put it into a map under the parameter's name.
    static VlmCoordinateReferenceSystem parameterAsPointCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context );

    //! A new parameter definition built from a map that toVariantMap() wrote; the caller owns it.
    static VlmProcessingParameterDefinition *parameterFromVariantMap( const QVariantMap &map );

    //! A new parameter definition built from a script code line; the caller owns it.
    static VlmProcessingParameterDefinition *parameterFromScriptCode( const QString &code );

    //! A descriptive name for a parameter id ("INPUT_LAYER" gives "Input layer").
    static QString descriptionFromName( const QString &name );

  private:
    // Takes no context, so it can work only from the definition and the map. Its result is a
    // single variant, the same form of input that the value overloads start from.
    static QVariant valueOf( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters );
    // Takes a single value with the context, which makes it the place for whatever depends on the
    // context, such as working out a property.
    static QVariant evaluated( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context );
};

#endif // VLMPROCESSINGPARAMETERS_H
