// Loading a package: the library opened, its entry and variables found by name,
// IDERegister called once however often the library is loaded, and every failure named
// with the path and what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IdeTestSupport.h"
#include "host/sim/PackageLoader.h"
#include "host/sim/SharedLibrary.h"

namespace {

using namespace hosttest;

// Takes the type on trust: the library is searched by name alone, so T must match the variable's
// real type. A missing name throws instead of giving a null reference.
template <class T>
T& PackageGlobal(const sim::LoadedPackage& package, const char* name) {
  void* address = sim::library::Find(package.handle, name);
  if (!address) throw EInvalidOperation(std::string("the fake package lacks ") + name);
  return *static_cast<T*>(address);
}

// Compares paths as plain text, so another spelling of the same file would not be found.
bool IsLoaded(const std::string& path) {
  std::vector<const sim::LoadedPackage*> loaded = sim::LoadedPackages();
  return std::any_of(loaded.begin(), loaded.end(),
                     [&](const sim::LoadedPackage* p) { return p->path == path; });
}

using PackageLoaderTest = IdeTest;

TEST_F(PackageLoaderTest, APackageIsLoadedFoundByNameAndRegisteredOnce) {
  const sim::LoadedPackage& package = sim::LoadPackage(MV_FAKE_PACKAGE);
  EXPECT_EQ(package.path, MV_FAKE_PACKAGE);
  EXPECT_NE(package.ideRegister, nullptr);
  EXPECT_EQ(PackageGlobal<int>(package, "FakePackageRegistrations"), 1);
  EXPECT_TRUE(PackageGlobal<bool>(package, "FakePackageSawTheIde"))
      << "the package sees the host's globals, the same the test sees";
  EXPECT_NE(package.ProductStartup(), nullptr) << "IDERegister made its startup component";
  EXPECT_EQ(package.LineBuffer(), nullptr) << "nothing else has run yet";
  EXPECT_TRUE(IsLoaded(MV_FAKE_PACKAGE));

  // The library stays loaded, and loading it again, under another spelling of its path
  // too, registers nothing more.
  const std::string samePath = std::string(MV_FAKE_PACKAGE).insert(0, "/.");
  // Putting "/." in front turns "/a/lib.so" into "/./a/lib.so", which names the same file. Getting
  // the same record back shows that packages are not told apart by the text of their path.
  EXPECT_EQ(&sim::LoadPackage(samePath), &package);
  EXPECT_EQ(&sim::LoadPackage(MV_FAKE_PACKAGE), &package);
  EXPECT_EQ(PackageGlobal<int>(package, "FakePackageRegistrations"), 1);
}

TEST_F(PackageLoaderTest, AFailureNamesThePathAndWhatIsWrong) {
  struct Case {
    std::string path;
    const char* what;
  } cases[] = {
      {"/no/such/folder/libMissing.so", "Cannot load package"},
      {__FILE__, "Cannot load package"},  // not a shared library
      {MV_FAKE_PACKAGE_WITHOUT_IDE_REGISTER, "no registration entry 'IDERegister'"},
      {MV_FAKE_PACKAGE_WITHOUT_PRODUCT_STARTUP, "no exported variable '_ProductStartup'"},
      {MV_FAKE_PACKAGE_WITHOUT_LINE_BUFFER, "no exported variable '_MVLineBuffer'"},
  };
  // The first two paths fail when the library is opened. The other three get past that and fail on
  // the name they lack, so each message must hold the quoted path and its own reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      sim::LoadPackage(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const sim::EPackageError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("'" + c.path + "'"), std::string::npos) << message;
      EXPECT_NE(message.find(c.what), std::string::npos) << message;
    }
    // A failed load must leave no record behind, even when the library itself could be opened.
    EXPECT_FALSE(IsLoaded(c.path));
  }
}

TEST_F(PackageLoaderTest, WithoutTheIdesServicesNoPackageIsLoaded) {
  // Takes the IDE down before the test ends. The reset in TearDown then finds the pointer empty
  // and does nothing.
  host.reset();
  try {
    // This package also lacks a variable, yet the message expected is about the services, so that
    // complaint comes ahead of the one about the variable.
    sim::LoadPackage(MV_FAKE_PACKAGE_WITHOUT_LINE_BUFFER);
    ADD_FAILURE() << "loaded";
  } catch (const sim::EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("the IDE's services are not up"), std::string::npos)
        << e.what();
  }
}

}  // namespace
