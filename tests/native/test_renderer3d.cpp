// A layer's 3D renderer in project files: written with the layer, created again through the
// type registered for it, resolved against the loaded project; a type that nothing registered
// is not read. 3D renderers are made by the library only (Python can neither create nor
// subclass them), so a renderer type of the test's own stands in for the library's.

#include "vlm3drendererregistry.h"
#include "vlmabstract3drenderer.h"
#include "vlmapplication.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"
#include "nativeapp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
  class Extruded : public VlmAbstract3DRenderer
  {
    public:
      explicit Extruded( double height = 0 ) : height( height ) {}

      QString type() const override { return QStringLiteral( "extruded" ); }
      VlmAbstract3DRenderer *clone() const override { return new Extruded( height ); }
      void writeXml( QDomElement &elem, const VlmReadWriteContext & ) const override { elem.setAttribute( QStringLiteral( "height" ), height ); }
      void readXml( const QDomElement &elem, const VlmReadWriteContext & ) override { height = elem.attribute( QStringLiteral( "height" ) ).toDouble(); }
      void resolveReferences( const VlmProject &project ) override { resolvedIn = project.title(); }

      double height = 0;
      QString resolvedIn;
  };

  class ExtrudedMetadata : public Vlm3DRendererAbstractMetadata
  {
    public:
      ExtrudedMetadata() : Vlm3DRendererAbstractMetadata( QStringLiteral( "extruded" ) ) {}
      VlmAbstract3DRenderer *createRenderer( QDomElement &elem, const VlmReadWriteContext &context ) override
      {
        Extruded *renderer = new Extruded;
        renderer->readXml( elem, context );
        return renderer;
      }
  };

  class Renderer3D : public ::testing::Test
  {
    protected:
      static void SetUpTestSuite() { ensureCoreApplication(); }

      // a project of one point layer with a 3D renderer of the given height, written to a file
      QString writeProject( double height )
      {
        const QString path = dir.filePath( QStringLiteral( "p.vlm" ) );
        VlmProject project;
        project.setTitle( QStringLiteral( "three d" ) );
        VlmVectorLayer *layer = new VlmVectorLayer( QStringLiteral( "Point?field=id:integer" ), QStringLiteral( "pts" ), QStringLiteral( "memory" ) );
        layer->setRenderer3D( new Extruded( height ) );
        project.addMapLayer( layer );
        EXPECT_TRUE( project.write( path ) );
        return path;
      }

      QTemporaryDir dir;
  };
}

TEST_F( Renderer3D, WrittenReadAndResolvedWithItsLayer )
{
  VlmApplication::renderer3DRegistry()->addRenderer( new ExtrudedMetadata );
  const QString path = writeProject( 12.5 );

  VlmProject again;
  ASSERT_TRUE( again.read( path ) );
  ASSERT_EQ( again.mapLayers().size(), 1 );
  const Extruded *loaded = dynamic_cast<const Extruded *>( again.mapLayers().first()->renderer3D() );
  ASSERT_NE( loaded, nullptr );
  EXPECT_EQ( loaded->height, 12.5 );
  EXPECT_EQ( loaded->resolvedIn, QStringLiteral( "three d" ) );
  VlmApplication::renderer3DRegistry()->removeRenderer( QStringLiteral( "extruded" ) );
}

TEST_F( Renderer3D, UnknownTypeIsNotRead )
{
  const QString path = writeProject( 3 );
  VlmProject again;
  ASSERT_TRUE( again.read( path ) );
  ASSERT_EQ( again.mapLayers().size(), 1 );
  EXPECT_EQ( again.mapLayers().first()->renderer3D(), nullptr );
}
