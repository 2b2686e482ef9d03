// The ES-module build of rhino3dm carries the same factory as the package's main entry.
declare module 'rhino3dm/rhino3dm.module.js' {
  import rhino3dm from 'rhino3dm';
  export default rhino3dm;
}
