#ifndef VLMPROCESSINGOUTPUTS_H
#define VLMPROCESSINGOUTPUTS_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmprocessing.h"

#include <QString>

class VlmProcessingAlgorithm;

/**
 * Base class for the definition of processing outputs: the internal name by which
 * algorithms access the output and its user-visible description.
 */
class VELM_CORE_EXPORT VlmProcessingOutputDefinition : public VlmDeletionNotice
{
  public:
    //! Constructor for VlmProcessingOutputDefinition.
    VlmProcessingOutputDefinition( const QString &name, const QString &description = QString() )
      : mName( name )
      , mDescription( description )
    {}
    VlmProcessingOutputDefinition( const VlmProcessingOutputDefinition &other ) = default;
    virtual ~VlmProcessingOutputDefinition() = default;

    //! The unique output type name.
    virtual QString type() const = 0;

    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }
    QString description() const { return mDescription; }
    void setDescription( const QString &description ) { mDescription = description; }

    //! The algorithm that owns the output, or null.
    VlmProcessingAlgorithm *algorithm() const { return mAlgorithm; }

  protected:
    QString mName;
    QString mDescription;
    VlmProcessingAlgorithm *mAlgorithm = nullptr;

    friend class VlmProcessingAlgorithm;
};

//! A file output.
class VELM_CORE_EXPORT VlmProcessingOutputFile : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputFile( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputFile" ); }
    QString type() const override { return typeName(); }
};

//! A folder output.
class VELM_CORE_EXPORT VlmProcessingOutputFolder : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputFolder( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputFolder" ); }
    QString type() const override { return typeName(); }
};

//! A string output.
class VELM_CORE_EXPORT VlmProcessingOutputString : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputString( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputString" ); }
    QString type() const override { return typeName(); }
};

//! A numeric output.
class VELM_CORE_EXPORT VlmProcessingOutputNumber : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputNumber( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputNumber" ); }
    QString type() const override { return typeName(); }
};

//! An HTML file output.
class VELM_CORE_EXPORT VlmProcessingOutputHtml : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputHtml( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputHtml" ); }
    QString type() const override { return typeName(); }
};

//! An output of several layers.
class VELM_CORE_EXPORT VlmProcessingOutputMultipleLayers : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputMultipleLayers( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputMultilayer" ); }
    QString type() const override;
};

//! A raster layer output.
class VELM_CORE_EXPORT VlmProcessingOutputRasterLayer : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputRasterLayer( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputRaster" ); }
    QString type() const override { return typeName(); }
};

//! A map layer output of any type.
class VELM_CORE_EXPORT VlmProcessingOutputMapLayer : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputMapLayer( const QString &name, const QString &description = QString() )
      : VlmProcessingOutputDefinition( name, description )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputLayer" ); }
    QString type() const override;
};

//! A vector layer output.
class VELM_CORE_EXPORT VlmProcessingOutputVectorLayer : public VlmProcessingOutputDefinition
{
  public:
    VlmProcessingOutputVectorLayer( const QString &name, const QString &description = QString(),
                                    VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry )
      : VlmProcessingOutputDefinition( name, description )
      , mDataType( type )
    {}
    //! The type name for the output class.
    static QString typeName() { return QStringLiteral( "outputVector" ); }
    QString type() const override { return typeName(); }
    //! The layer type of the output layer.
    VlmProcessing::SourceType dataType() const;
    void setDataType( VlmProcessing::SourceType type );

  private:
    VlmProcessing::SourceType mDataType = VlmProcessing::TypeVectorAnyGeometry;
};

#endif // VLMPROCESSINGOUTPUTS_H
