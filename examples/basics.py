"""The basics of velm: the module's constants and functions, a Python class that the
library calls back, and a coordinate transform."""

from velm import _core as velm


def main():
    print("velm", velm.Velm.VELM_VERSION, "(%s)" % velm.Velm.VELM_RELEASE_NAME)
    print("WGS 84 is", velm.GEO_EPSG_CRS_AUTHID, "=", velm.GEOPROJ4)

    # Numbers compared and printed the way the library does it.
    print("vlmDoubleNear(0.1 + 0.2, 0.3):", velm.vlmDoubleNear(0.1 + 0.2, 0.3))
    print("vlmRound(1234.5678, 2):", velm.vlmRound(1234.5678, 2))
    print("vlmDoubleToString(2.50):", velm.vlmDoubleToString(2.50))
    print("compareWkt:", velm.compareWkt("POINT(1 2)", "POINT(1.0000005 2)"))
    print("vlmPermissiveToInt('1,000'):", velm.vlmPermissiveToInt("1,000"))

    # The library has no Python of its own: it runs Python through a registered runner,
    # whose methods are reimplemented here and called back by the library.
    class Runner(velm.VlmPythonRunner):
        def runCommand(self, command, messageOnError=""):
            exec(command, {})
            return True

        def evalCommand(self, command, result):
            return True

    velm.VlmPythonRunner.setInstance(Runner())
    print("runner registered:", velm.VlmPythonRunner.isValid())
    velm.VlmPythonRunner.run("print('  hello from Python, run by the library')")

    # Coordinates: a point transformed from WGS 84 to Web Mercator through PROJ.
    xform = velm.VlmCoordinateTransform(velm.VlmCoordinateReferenceSystem("EPSG:4326"),
                                        velm.VlmCoordinateReferenceSystem("EPSG:3857"),
                                        velm.VlmCoordinateTransformContext())
    print("EPSG:4326 (10, 50) in EPSG:3857:", xform.transform(velm.VlmPointXY(10, 50)))

    print("more: scripts/run examples/NAME.py with NAME one of coordinates, geometry, features,")
    print("      app_services, background_task")


if __name__ == "__main__":
    main()
